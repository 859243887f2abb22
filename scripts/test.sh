#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== build"
# The ci preset is the default build (same folder) with warnings as errors.
bash scripts/build.sh ci -j "$jobs"

for step in scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    bash "$step"
done

echo "== tests"
ctest --test-dir build/default --output-on-failure -j "$jobs"
