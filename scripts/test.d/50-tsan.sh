#!/usr/bin/env bash
# Builds everything under ThreadSanitizer (preset tsan, build/tsan) and runs
# the whole suite there; a data race, a lock-order inversion or a thread leak
# fails the test it happens in. The reports that may stay are listed in
# tests/sanitizers/tsan.supp. MOLVI_TEST_JOBS sets the parallelism (default:
# all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}

cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"

# Qt and the libraries below it are not built with the sanitizer: what they
# do among themselves (their own locks, GLib's and D-Bus's threads) is not
# judged, only what our code does.
export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp ignore_noninstrumented_modules=1 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan --output-on-failure -j "$jobs"
