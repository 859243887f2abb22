#!/usr/bin/env bash
# The Windows program from this Debian machine: the cross-built Qt and
# libraries (built once into a cache outside the clone), the program, the
# example add-on and the SDK built with mingw-w64, the program folder staged
# with every DLL it imports, and the installer.
#   bash scripts/windows/build.sh      → build/win64/packages/molviProgram_setup.exe
# Also there: build/win64/packages/molviSDK-windows.zip (headers, import
# libraries, CMake package, the DLLs) and build/win64/stage/ (the folders).
# MOLVI_WINDOWS_CASES=1 builds for the test step instead: the program with the
# hooks tests use, and the cases that run under Wine (build/win64/stage/cases).
set -euo pipefail
cd "$(dirname "$0")/../.."
here=scripts/windows
. "$here/common.sh"

bash "$here/deps.sh"
qt=$(bash "$here/qt.sh")
libs=$(bash "$here/libs.sh")
export MOLVI_WINDOWS_PREFIXES="$qt:$libs"
build=build/win64
mkdir -p build

cases=${MOLVI_WINDOWS_CASES:+ON}
cases=${cases:-OFF}
# A build folder configured against other Qt or library folders starts anew.
configuration="$MOLVI_WINDOWS_PREFIXES cases=$cases"
if [ "$(cat "$build/.configuration" 2>/dev/null)" != "$configuration" ]; then
    rm -rf "$build"
fi
cmake --preset windows -DMOLVI_BUILD_WINDOWS_CASES="$cases" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
echo "$configuration" >"$build/.configuration"
# What the installer and the SDK need (and the Wine cases); not the benchmarks.
targets=(molviProgram hello_package)
[ "$cases" = OFF ] || targets+=(molvi_windows_addon molvi_windows_trust molvi_bench_download)
cmake --build --preset windows -j "$MOLVI_WINDOWS_JOBS" --target "${targets[@]}"

stage="$build/stage"
rm -rf "$stage" "$build/packages"
mkdir -p "$stage" "$build/packages"
# The SDK layout the install rules make: headers, CMake package, libraries.
cmake --install "$build" --prefix "$PWD/$stage/sdk" >/dev/null

# The program folder: what the install rules put beside the program, Qt's
# plugins in the folders Qt looks in, Qt's own Chinese texts, and every DLL
# any of them imports.
gcc_dir=$(dirname "$("/usr/bin/$MOLVI_TRIPLE-g++-posix" -print-libgcc-file-name)")
search="$qt/bin:$libs/bin:$gcc_dir:/usr/$MOLVI_TRIPLE/lib"
program="$stage/program"
mkdir -p "$program"
cp -r "$stage/sdk/lib/molvi/." "$program/"
plugins=()
for plugin in platforms/qwindows styles/qwindowsvistastyle imageformats/qsvg imageformats/qico imageformats/qjpeg \
    imageformats/qgif iconengines/qsvgicon; do
    plugins+=("$(dirname "$plugin")/=$qt/plugins/$plugin.dll")
done
bash "$here/stage.sh" "$program" "$search" "$program"/*.exe "$program"/*.dll "${plugins[@]}"
mkdir -p "$program/translations"
cp /usr/share/qt5/translations/qtbase_zh_CN.qm "$program/translations/"
printf '[Paths]\nPrefix = .\nTranslations = translations\n' >"$program/qt.conf"
# A DLL in the SDK needs the same neighbours when an add-on's tests run it.
bash "$here/stage.sh" "$stage/sdk/lib/molvi" "$search" "$stage/sdk/lib/molvi"/*.dll
# No Windows build may ship the D-Bus module: nothing there speaks it.
if [ -n "$(find "$program" -iname '*dbus*')" ]; then
    echo "the Windows program folder holds a D-Bus library" >&2
    exit 1
fi

# The cases the test step runs under Wine, with their DLLs.
if [ "$cases" = ON ]; then
    bash "$here/stage.sh" "$stage/cases" "$build/bin:$search" "$build/bin"/molvi_windows_*.exe \
        "$build/bin/molvi_bench_download.exe"
fi

if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$PWD/packages") >"$build/cpack.log" 2>&1; then
    cat "$build/cpack.log" >&2
    find "$build/packages" -name NSISOutput.log -exec tail -40 {} \; >&2
    exit 1
fi
(cd "$stage/sdk" && rm -f ../../packages/molviSDK-windows.zip && zip -qr ../../packages/molviSDK-windows.zip .)
echo "$PWD/$build/packages/molviProgram_setup.exe"
