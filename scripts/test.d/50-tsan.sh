#!/usr/bin/env bash
# Builds the tests of the threaded parts (label "tsan", see tests/CMakeLists.txt)
# under ThreadSanitizer (preset tsan, build/tsan) and runs them there; a data
# race, a lock-order inversion or a thread leak fails the test it happens in.
# AddressSanitizer's step covers the whole suite. The reports that may stay
# are listed in tests/sanitizers/tsan.supp. MOLVI_TEST_JOBS sets the
# parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}

cmake --preset tsan >/dev/null
# Every such test is an executable of its name.
mapfile -t threaded < <(ctest --test-dir build/tsan -N -L tsan | sed -n 's/^ *Test *#[0-9]*: *\(test_[A-Za-z0-9_]*\)$/\1/p' |
    grep -v '^test_tmpdir_')
[ ${#threaded[@]} -gt 0 ] || { echo "tsan: no test carries the label tsan" >&2; exit 1; }
echo "tsan: ${threaded[*]}"
cmake --build build/tsan -j "$jobs" --target "${threaded[@]}"

# Qt and the libraries below it are not built with the sanitizer: what they
# do among themselves (their own locks, GLib's and D-Bus's threads) is not
# judged, only what our code does.
export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp ignore_noninstrumented_modules=1 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L tsan
