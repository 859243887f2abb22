#!/usr/bin/env bash
# The installed libraries export the SDK and nothing else: every dynamic
# symbol is declared by the installed headers or marked for the other
# libraries (the internal exports it lists).
set -euo pipefail
build="$1"
source="$2"
for tool in nm python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-symbols.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
shopt -s nullglob
libraries=("$work"/prefix/lib/molvi/*.so)
if [ "${#libraries[@]}" -eq 0 ]; then
    echo "no shared library installed in lib/molvi" >&2
    exit 1
fi
python3 "$source/tests/package/sdk_symbols.py" "$work/prefix/include/molvi" "$source/source" "${libraries[@]}"
