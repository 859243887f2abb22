#!/usr/bin/env bash
# Fails when a lower layer includes a higher one. The layers, lowest first:
# platform, tool library, kit, widget library, host (program, addon,
# interface, window), the program's entry point.
set -euo pipefail
cd "$(dirname "$0")/../.."

layer_of() {
    case "$1" in
        platform) echo 0 ;;
        molviToolLib | molvi_config.h) echo 1 ;;
        kit) echo 2 ;;
        molviWidgetLib) echo 3 ;;
        program | addon | interface | window | host) echo 4 ;;
        main.cpp) echo 5 ;;
        *) echo "" ;;
    esac
}

status=0
while IFS= read -r file; do
    if [ "$file" = main.cpp ]; then
        own=main.cpp
    else
        own=${file#source/}
        own=${own%%/*}
    fi
    own_layer=$(layer_of "$own")
    [ -n "$own_layer" ] || continue
    while IFS= read -r included; do
        target=${included%%/*}
        target_layer=$(layer_of "$target")
        [ -n "$target_layer" ] || continue
        if [ "$target_layer" -gt "$own_layer" ]; then
            echo "layering: $file includes \"$included\" from a higher layer" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'source/*.h' 'source/*.cpp' main.cpp)

[ $status -eq 0 ] && echo "layering: every include points down or sideways"
exit $status
