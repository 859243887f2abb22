#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (preset asan, build/asan) and runs the suite there, all but the "package"
# tests (they check what gets installed, not how the code runs). A leak at
# exit, a memory error or undefined behaviour fails the test it happens in;
# the leaks that may stay are listed in tests/sanitizers/lsan.supp.
# MOLVI_TEST_JOBS sets the parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}

cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"

# Qt and the libraries below it are built without frame pointers: only the
# slow unwinder sees through them, so suppressions can name their frames.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:detect_leaks=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
ctest --test-dir build/asan --output-on-failure -j "$jobs" -LE package
