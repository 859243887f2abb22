#!/usr/bin/env bash
# Builds the tests labelled "tsan" under ThreadSanitizer (preset tsan, build/tsan)
# and runs them. Only those test executables and what they link are built.
# The reports that may stay are listed in tests/sanitizers/tsan.supp.
# MOLVI_TEST_JOBS sets the parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}

cmake --preset tsan >/dev/null
mapfile -t targets < <(ctest --test-dir build/tsan -L tsan -N | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p')
if [ ${#targets[@]} -eq 0 ]; then
    echo "no tests labelled tsan"
    exit 0
fi
echo "tsan tests: ${targets[*]}"
cmake --build build/tsan -j "$jobs" --target "${targets[@]}"

export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan -L tsan --output-on-failure -j "$jobs"
