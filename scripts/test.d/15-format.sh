#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (the repository's .clang-format); each difference is named file:line.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
    echo "format: run clang-format -i on the files named above" >&2
    exit 1
fi
echo "format: every C++ file is as clang-format writes it"
