#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
if [ -x scripts/local-server.sh ]; then
    # A local file server with the example add-on published, so the catalogue works.
    source scripts/local-server.sh
fi
exec build/default/bin/molviProgram "$@"
