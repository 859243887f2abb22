#!/usr/bin/env bash
# Copies Windows binaries into a folder together with every DLL they import,
# found by walking the import tables (objdump -p), the DLLs' own imports
# included. DLLs found in none of the search folders are the system's.
#   stage.sh <folder> <search folders, ':'-separated> <binary>...
# A binary may name a sub-folder of <folder> as "sub/=path" (plugins); the
# DLLs it imports still go to <folder> itself, where Windows looks for them.
set -euo pipefail
dest=$1
IFS=: read -r -a search <<<"$2"
shift 2
objdump=x86_64-w64-mingw32-objdump

declare -A staged=()
pending=()

imports() {
    "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

find_dll() {
    local name=$1 dir file
    for dir in "${search[@]}"; do
        # Import tables spell names in any case; the files are mostly lower or as built.
        file=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        [ -n "$file" ] && { echo "$file"; return 0; }
    done
    return 1
}

mkdir -p "$dest"
for entry in "$@"; do
    sub=""
    file=$entry
    if [[ "$entry" == *=* ]]; then
        sub=${entry%%=*}
        file=${entry#*=}
    fi
    [ -f "$file" ] || { echo "stage: $file is missing" >&2; exit 1; }
    mkdir -p "$dest/$sub"
    [ "$(realpath "$(dirname "$file")")" = "$(realpath "$dest/$sub")" ] || cp "$file" "$dest/$sub"
    staged[$(basename "${file,,}")]=1
    pending+=("$file")
done
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while read -r name; do
        key=${name,,}
        [ -n "${staged[$key]:-}" ] && continue
        staged[$key]=1
        if dll=$(find_dll "$name"); then
            cp "$dll" "$dest/"
            pending+=("$dll")
        fi
    done < <(imports "$file")
done
