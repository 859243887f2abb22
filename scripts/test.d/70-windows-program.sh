#!/usr/bin/env bash
# The Windows program: cross-built with its installer (scripts/windows/build.sh)
# and tested under Wine (tests/windows/program.sh). Qt and the libraries come
# from the cache outside the clone; building them takes about 10 minutes of
# 8 cores, so a machine with fewer than 4 cores and no cache skips the step.
# Needs the ci build's file server and publishing tool. MOLVI_TEST_JOBS sets
# the parallelism (default: all cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}
export MOLVI_WINDOWS_JOBS=${MOLVI_WINDOWS_JOBS:-$((jobs < 8 ? jobs : 8))}
bash scripts/windows/deps.sh
if [ "$(nproc)" -lt 4 ]; then
    if ! MOLVI_WINDOWS_CACHE_ONLY=1 bash scripts/windows/qt.sh >/dev/null ||
        ! MOLVI_WINDOWS_CACHE_ONLY=1 bash scripts/windows/libs.sh >/dev/null; then
        echo "skipped the Windows program: $(nproc) cores and no cross-built Qt in ${MOLVI_WINDOWS_CACHE:-$HOME/.cache/molvi-windows} (bash scripts/windows/build.sh builds it)"
        exit 0
    fi
fi
start=$SECONDS
MOLVI_WINDOWS_CASES=1 bash scripts/windows/build.sh >build/win64.build.log 2>&1 || { tail -40 build/win64.build.log >&2; exit 1; }
echo "windows program built in $((SECONDS - start)) s"
# An add-on author's build: the example add-on against the SDK zip's contents only.
sdk_build=build/win64/sdk-hello
rm -rf "$sdk_build"
prefixes="$(bash scripts/windows/qt.sh);$(bash scripts/windows/libs.sh);$PWD/build/win64/stage/sdk"
if cmake -S examples/addons/hello -B "$sdk_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DMOLVI_WINDOWS_PREFIXES="$prefixes" \
    >"$sdk_build.log" 2>&1 && cmake --build "$sdk_build" >>"$sdk_build.log" 2>&1 &&
    [ -f "$sdk_build/addon-packages/hello/hello.zip" ]; then
    echo "PASS an add-on builds for Windows against the installed SDK"
else
    echo "FAIL an add-on builds for Windows against the installed SDK (see $sdk_build.log)"
    tail -20 "$sdk_build.log" >&2
    exit 1
fi
if [ ! -x build/ci/bin/molviFileServer ] || [ ! -x build/ci/bin/molviPublish ]; then
    cmake --preset ci >/dev/null
    cmake --build build/ci -j "$jobs" --target molviFileServer molviPublish
fi
bash tests/windows/program.sh build/win64 build/ci
echo "windows program step took $((SECONDS - start)) s"
