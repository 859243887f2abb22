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
program="$PWD/build/default/bin/molviProgram"
# The program's processes, restarted ones included: a restart starts the same
# file anew and ends the old process.
running() {
    find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname "$program" -o -lname "$program (deleted)" \) \
        2>/dev/null | cut -d/ -f3
}
# Ctrl-C ends the program too (it runs in the background of this script).
stop() {
    # shellcheck disable=SC2046
    kill -TERM $(running) 2>/dev/null
    exit 130
}
trap stop INT TERM
"$program" "$@" &
status=0
wait $! || status=$?
# This script, and with it the local file server, lasts while the program runs.
while [ -n "$(running)" ]; do
    sleep 1
done
exit "$status"
