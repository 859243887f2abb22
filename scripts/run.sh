#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
# A key of this build's own, so the local file server can offer a signed installer.
bash scripts/local-installer.sh || echo "no installer for the local file server" >&2
if [ -x scripts/local-server.sh ]; then
    # A local file server with the example add-on published, so the catalogue works.
    source scripts/local-server.sh
fi
exec build/default/bin/molviProgram "$@"
