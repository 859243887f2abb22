#!/usr/bin/env bash
# Installs what is missing, then runs the steps of scripts/test.d in the order
# of their names, cheapest first: the format and layering checks, the build
# and the plain suite (build/ci), the sanitizer suites, the installed program,
# the Windows steps. The first failing step ends the run.
# MOLVI_TEST_JOBS sets the parallelism of every build and suite (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
export MOLVI_TEST_JOBS="${MOLVI_TEST_JOBS:-$(nproc)}"

# Each build tree keeps its tests' temporaries in one folder (its
# test-tmpdir file names it); a run starts and ends with none of them.
clear_test_folders() {
    local named
    for named in build/*/test-tmpdir; do
        [ -f "$named" ] && rm -rf "$(cat "$named")"
    done
    return 0
}
clear_test_folders
trap clear_test_folders EXIT

start=$SECONDS
for step in scripts/test.d/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step" .sh)"
    began=$SECONDS
    bash "$step"
    echo "== $(basename "$step" .sh) took $((SECONDS - began)) s"
done
echo "== all steps passed in $((SECONDS - start)) s"
