#!/usr/bin/env bash
# Builds the tests labelled "tsan" under ThreadSanitizer (preset tsan, build/tsan)
# and runs them. Only those test executables and what they link are built.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

cmake --preset tsan >/dev/null
mapfile -t targets < <(ctest --test-dir build/tsan -L tsan -N | sed -n 's/^ *Test *#[0-9]*: *\([^ ]*\).*/\1/p')
if [ ${#targets[@]} -eq 0 ]; then
    echo "no tests labelled tsan"
    exit 0
fi
echo "tsan tests: ${targets[*]}"
cmake --build build/tsan -j "$jobs" --target "${targets[@]}"

# Qt, libcurl and OpenSSL are not built with the sanitizer; races reported
# inside them alone are not ours to judge.
supp=$(mktemp)
trap 'rm -f "$supp"' EXIT
cat >"$supp" <<'SUPP'
called_from_lib:libQt5Core.so.5
called_from_lib:libQt5Test.so.5
called_from_lib:libcurl.so.4
called_from_lib:libssl.so.3
called_from_lib:libcrypto.so.3
# Qt Test's watchdog thread is torn down with Qt's own (invisible) locks.
race:QTest::qRun
SUPP
export TSAN_OPTIONS="suppressions=$supp second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan -L tsan --output-on-failure -j "$jobs"
