#!/usr/bin/env bash
# Compile-checks the Win32 half of the platform layer with the mingw-w64 cross compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
compiler=x86_64-w64-mingw32-g++
if ! command -v "$compiler" >/dev/null; then
    echo "$compiler is missing (package g++-mingw-w64-x86-64)" >&2
    exit 1
fi
status=0
for file in source/platform/win/*.cpp; do
    [ -e "$file" ] || continue
    if "$compiler" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -Isource "$file"; then
        echo "ok   $file"
    else
        echo "FAIL $file" >&2
        status=1
    fi
done
exit $status
