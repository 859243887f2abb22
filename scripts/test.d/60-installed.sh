#!/usr/bin/env bash
# The installed program end to end: packs molviProgram_setup.run and the
# Debian package from the ci build (build/ci, which trusts an installer key of
# its own) and runs tests/package/installed.sh on them in an X session with a
# tray host and a session bus. Needs that build's publishing tool and example
# add-on. MOLVI_TEST_JOBS sets the parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}
build=build/ci
packages="$PWD/$build/installed-packages"

cmake --preset ci >/dev/null
bash scripts/test.d/lib/installer-key.sh "$build"
# Nothing to do after the suite's step; a build run alone gets up to date.
cmake --build "$build" -j "$jobs"
rm -rf "$packages"
if ! (cd "$build" && cpack -G "STGZ;DEB" -B "$packages") >"$build/installed-cpack.log" 2>&1; then
    cat "$build/installed-cpack.log" >&2
    exit 1
fi
# Its temporaries go with the suite's, which the test command clears.
TMPDIR="$(cat "$build/test-tmpdir")" bash tests/home.sh bash tests/integration/background/xsession.sh dbus-run-session -- \
    bash tests/package/installed.sh "$packages/molviProgram_setup.run" "$build/installer.key" "$build" \
    "$packages/molvi_5.1.0_amd64.deb"
