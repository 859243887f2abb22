#!/usr/bin/env bash
# The ci preset's build (build/ci, warnings as errors) and the plain suite on
# it. The build trusts an installer key of its own, so the installed-program
# step can pack it as it is. MOLVI_TEST_JOBS sets the parallelism (default:
# all cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${MOLVI_TEST_JOBS:-$(nproc)}

cmake --preset ci >/dev/null
bash scripts/test.d/lib/installer-key.sh build/ci
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci --output-on-failure -j "$jobs"
