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
# Only the listed public headers: nothing private, no engine or HTTP
# internals, no header that names the program's single objects, and no Qt
# umbrella header.
include="$work/prefix/include/molvi"
for private in kit/composite_p.h molviToolLib/download_engine.h molviToolLib/download_mission.h \
    molviToolLib/http_common.h molviToolLib/log.h program/program.h program/setting.h addon/module.h \
    window/addonHost.h molvi_config.h platform/platform.h; do
    if [ -e "$include/$private" ]; then
        echo "installed a private header: $private" >&2
        exit 1
    fi
done
if grep -rnE '#include <Qt(Core|Gui|Widgets)>' "$include"; then
    echo "a public header includes a Qt umbrella header" >&2
    exit 1
fi
if grep -rnE 'extern .*\b(Program program|SettingFunctions setting|Logger log);' "$include"; then
    echo "a public header names one of the program's single objects" >&2
    exit 1
fi

# Every installed header compiles on its own, first in a translation unit, and
# without a warning at the levels an add-on author may build with (the SDK's
# own headers are found through -iquote in a copy, so they are not treated as
# system headers here, while Qt's stay system headers; GCC would drop the
# installed folder itself from the quote list as a duplicate of a system one).
mkdir -p "$work/headers-src"
cp -r "$include" "$work/headers-include"
headers=$(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
{
    echo 'cmake_minimum_required(VERSION 3.25)'
    echo 'project(headers LANGUAGES CXX)'
    echo 'find_package(molvi 5.1 REQUIRED)'
    echo 'add_library(headers OBJECT)'
    for header in $headers; do
        unit="$work/headers-src/$(echo "$header" | tr '/.' '__').cpp"
        printf '#include "%s"\n#include "%s"\n' "$header" "$header" >"$unit"
        echo "target_sources(headers PRIVATE \"$unit\")"
    done
    echo 'target_link_libraries(headers PRIVATE molvi::addon)'
    echo 'target_compile_options(headers PRIVATE -iquote "${MOLVI_SDK_INCLUDE}" -Wall -Wextra -Wshadow -Werror)'
} >"$work/headers-src/CMakeLists.txt"
cmake -S "$work/headers-src" -B "$work/headers" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DMOLVI_SDK_INCLUDE="$work/headers-include" >/dev/null
if ! output=$(cmake --build "$work/headers" 2>&1); then
    echo "$output" >&2
    echo "an installed header does not compile on its own without warnings" >&2
    exit 1
fi
echo "$(wc -w <<<"$headers") installed headers compile on their own"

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
# What stays inside: the download engine, the host's add-on machinery and the
# installer check are not exported by the installed libraries.
for lib in "$work/prefix/lib/molvi"/libmolvi*.so; do
    if nm -DC --defined-only "$lib" | grep -E ' molvi::(DownloadEngine|DownloadMission|AddonHost|installer)::'; then
        echo "$(basename "$lib") exports internals" >&2
        exit 1
    fi
done

# The SDK does not force QT_NO_KEYWORDS: an add-on may use Qt's signals,
# slots and emit keywords. An id that is no valid target name builds with TARGET.
mkdir -p "$work/keywords-src"
cat >"$work/keywords-src/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.25)
project(keywords LANGUAGES CXX)
find_package(molvi 5.1 REQUIRED)
molvi_add_addon(关键字 TARGET keywords SOURCES keywords.cpp RECORD addon.json)
EOF_CMAKE
cat >"$work/keywords-src/keywords.cpp" <<'EOF_CPP'
#include "addon/addon.h"

class Keywords : public molvi::Addon {
    Q_OBJECT
    MOLVI_ADDON
public:
    molvi::BasicPage *addonWidget() override {
        emit built();
        return nullptr;
    }
signals:
    void built();
public slots:
    void noop() {}
};

#include "keywords.moc"
EOF_CPP
echo '{"id": "关键字", "name": "关键字", "version": "1.0.0"}' >"$work/keywords-src/addon.json"
cmake -S "$work/keywords-src" -B "$work/keywords" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/keywords"
listing=$(cd "$work" && cmake -E tar tf "$work/keywords/addon-packages/关键字/关键字.zip")
grep -qx "关键字.so" <<<"$listing"

# The installed program loads the module built outside the tree.
home="$work/home"
mkdir -p "$home/molvi/addon/hello"
cp "$package/addon.json" "$home/molvi/addon/hello/"
(cd "$home/molvi/addon/hello" && cmake -E tar xf "$package/hello.zip")
HOME="$home" QT_QPA_PLATFORM=offscreen MOLVI_SERVER_URL=http://127.0.0.1:1/ MOLVI_EXIT_AFTER_START=close \
    timeout 120 "$work/prefix/lib/molvi/molviProgram" >/dev/null 2>&1
if ! grep -q "插件你好示例安装成功" "$home/molvi/logging.log"; then
    echo "the installed program did not load the example add-on:" >&2
    cat "$home/molvi/logging.log" >&2
    exit 1
fi
# The publishing tools come with the SDK.
"$work/prefix/bin/molviPublish" --base http://127.0.0.1:1/ --out "$work/tree" "$package"
test -f "$work/tree/Code/addon/hello/hello.zip"
status=0
"$work/prefix/bin/molviFileServer" --port 1 2>/dev/null || status=$?
test "$status" -eq 2
echo "example add-on built against the installed SDK, loaded by the installed program and published with its tools"
