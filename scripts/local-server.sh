#!/usr/bin/env bash
# Sourced by run.sh after the build: publishes the example add-on to a local
# file-server tree, serves it on 127.0.0.1 for as long as the program runs, and
# points the program at it through MOLVI_SERVER_URL.
_molvi_build="${MOLVI_BUILD_DIR:-build/default}"
_molvi_tree="$_molvi_build/file-server"
_molvi_port_file="$_molvi_build/file-server.port"

rm -f "$_molvi_port_file"
mkdir -p "$_molvi_tree"
# The server ends by itself once this shell (replaced by the program) is gone.
"$_molvi_build/bin/molviFileServer" --root "$_molvi_tree" --port-file "$_molvi_port_file" --parent $$ \
    >"$_molvi_build/file-server.log" 2>&1 &
for _ in $(seq 50); do
    [ -s "$_molvi_port_file" ] && break
    sleep 0.1
done
if [ -s "$_molvi_port_file" ]; then
    MOLVI_SERVER_URL="http://127.0.0.1:$(cat "$_molvi_port_file")/"
    # The installer that local-installer.sh packed, signed for the version offered.
    _molvi_installer=()
    if [ -f "$_molvi_build/molviProgram_setup.run" ] && [ -f "$_molvi_build/installer.key" ]; then
        _molvi_installer=(--program-version "${MOLVI_LOCAL_PROGRAM_VERSION:-$(sed -n \
            's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$_molvi_build/CMakeCache.txt")}"
            --installer "$_molvi_build/molviProgram_setup.run" --sign-key "$_molvi_build/installer.key")
    fi
    if ! "$_molvi_build/bin/molviPublish" --base "$MOLVI_SERVER_URL" --out "$_molvi_tree" \
        "${_molvi_installer[@]}" "$_molvi_build"/addon-packages/*/; then
        echo "publishing the example add-ons failed; the catalogue stays as it was" >&2
    fi
    export MOLVI_SERVER_URL
    echo "local file server: $MOLVI_SERVER_URL (log: $_molvi_build/file-server.log)" >&2
else
    echo "local file server did not start; see $_molvi_build/file-server.log" >&2
fi
unset _molvi_build _molvi_tree _molvi_port_file _molvi_installer
