#!/usr/bin/env bash
# Installs the SDK from the build to a temporary prefix and builds the example
# add-on against it as a separate CMake project.
set -euo pipefail
build="$1"
source="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/molvi/addon/addon.h"
test -f "$work/prefix/lib/cmake/molvi/molviConfig.cmake"

cmake -S "$source/examples/addons/hello" -B "$work/hello" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/hello"

package="$work/hello/addon-packages/hello"
test -f "$package/addon.json"
listing=$(cd "$work" && cmake -E tar tf "$package/hello.zip")
echo "$listing"
grep -qx "hello.so" <<<"$listing"
grep -qx "hello.svg" <<<"$listing"
# The module links the installed host libraries by their names, so in the
# program's process it shares the program's own copies.
needed=$(objdump -p "$work/hello/hello-module/hello.so" | awk '/NEEDED/ {print $2}')
grep -qx "libmolviHost.so" <<<"$needed"
# The publishing tools come with the SDK.
"$work/prefix/bin/molviPublish" --base http://127.0.0.1:1/ --out "$work/tree" "$package"
test -f "$work/tree/Code/addon/hello/hello.zip"
status=0
"$work/prefix/bin/molviFileServer" --port 1 2>/dev/null || status=$?
test "$status" -eq 2
echo "example add-on built against the installed SDK and published with its tools"
