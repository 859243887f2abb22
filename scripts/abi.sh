#!/usr/bin/env bash
# The add-on SDK's binary interface, held against the one recorded in the
# repository for the current interface version (abi/<version>/, one abidw
# dump per installed library, xz-compressed).
#
#   scripts/abi.sh check  [build]   fails on an incompatible change
#   scripts/abi.sh record [build]   records the installed libraries' interface
#
# An incompatible change needs a new interface major (MOLVI_SDK_INTERFACE_VERSION
# in CMakeLists.txt and MOLVI_ADDON_IID); an addition, a new minor. Either way
# the new version's interface is then recorded.
#
# The two steps alone, for other library sets:
#   scripts/abi.sh dump    <library folder> <header folder> <baseline folder>
#   scripts/abi.sh compare <library folder> <baseline folder>
set -euo pipefail
mode="${1:-check}"
here=$(cd "$(dirname "$0")/.." && pwd)

for tool in abidw abidiff xz; do
    command -v "$tool" >/dev/null || { echo "abi: $tool is missing (package abigail-tools, see scripts/deps.sh)" >&2; exit 77; }
done

# The libraries' types as the headers show them; locations and build paths left out.
dump() {
    abidw --headers-dir "$2" --drop-private-types --no-corpus-path --no-show-locs --no-comp-dir-path \
        --out-file "$3" "$1"
}

record_dir() { # libraries headers baseline
    mkdir -p "$3"
    rm -f "$3"/*.abi.xz
    local lib
    for lib in "$1"/*.so; do
        dump "$lib" "$2" "$3/$(basename "$lib").abi"
        xz -9 -f "$3/$(basename "$lib").abi"
    done
    echo "abi: recorded $(ls "$3" | wc -l) libraries in $3"
}

compare_dir() { # libraries baseline
    local work status=0 lib name rc
    work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-abi.XXXXXX")
    trap 'rm -rf "$work"' RETURN
    for lib in "$2"/*.abi.xz; do
        name=$(basename "$lib" .abi.xz)
        if [ ! -e "$1/$name" ]; then
            echo "abi: $name is gone: add-ons linking it no longer load (incompatible)" >&2
            status=1
            continue
        fi
        xz -dc "$lib" >"$work/$name.abi"
        rc=0
        # Additions keep the interface; anything else that changed does not:
        # a type's size or layout, a signature, a removed symbol.
        abidiff --no-added-syms "$work/$name.abi" "$1/$name" >"$work/$name.diff" || rc=$?
        # abidiff's status bits: 1 error, 2 usage, 4 change, 8 known incompatible change.
        if (( rc & 3 )); then
            echo "abi: abidiff could not compare $name (status $rc)" >&2
            cat "$work/$name.diff" >&2
            status=1
        elif (( rc & 12 )); then
            echo "abi: $name: changed against the recorded interface (raise the interface version):" >&2
            cat "$work/$name.diff" >&2
            status=1
        else
            echo "abi: $name: as recorded, or additions only"
        fi
    done
    return $status
}

case "$mode" in
compare) compare_dir "$2" "$3" ;;
dump) record_dir "$2" "$3" "$4" ;;
check | record)
    build="${2:-$here/build/ci}"
    version=$(sed -n 's/.*"interfaceVersion": "\([^"]*\)".*/\1/p' "$build/generated/addon/sdk.json")
    [ -n "$version" ] || { echo "abi: no interface version in $build/generated/addon/sdk.json" >&2; exit 1; }
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/molvi-abi-prefix.XXXXXX")
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$build" --prefix "$prefix" >/dev/null
    baseline="$here/abi/$version"
    if [ "$mode" = record ]; then
        record_dir "$prefix/lib/molvi" "$prefix/include/molvi" "$baseline"
    elif [ ! -d "$baseline" ]; then
        echo "abi: no recorded interface for version $version: run 'bash scripts/abi.sh record' once the new interface is final" >&2
        exit 1
    else
        compare_dir "$prefix/lib/molvi" "$baseline"
        echo "abi: the SDK keeps interface $version"
    fi
    ;;
*)
    echo "usage: scripts/abi.sh check|record [build]" >&2
    exit 2
    ;;
esac
