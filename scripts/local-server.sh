#!/usr/bin/env bash
# Sourced by run.sh after the build: publishes the example add-on to a local
# file-server tree, serves it on 127.0.0.1 for as long as run.sh runs, and
# points the program at it through MOLVI_SERVER_URL. The port is kept per
# build folder, so what an author published there earlier stays reachable;
# a busy port moves it once, with a line that says so.
_molvi_build="${MOLVI_BUILD_DIR:-build/default}"
_molvi_tree="$_molvi_build/file-server"
_molvi_port_file="$_molvi_build/file-server.port"
_molvi_listening="$_molvi_build/file-server.listening"

mkdir -p "$_molvi_tree"
# Starts the server on port $1 (0: a free one); the port once it listens, else nothing.
_molvi_serve() {
    rm -f "$_molvi_listening"
    # The server ends by itself once run.sh is gone.
    "$_molvi_build/bin/molviFileServer" --root "$_molvi_tree" --port "$1" --port-file "$_molvi_listening" \
        --parent $$ >>"$_molvi_build/file-server.log" 2>&1 &
    local server=$!
    for _ in $(seq 100); do
        [ -s "$_molvi_listening" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if [ -s "$_molvi_listening" ]; then
        cat "$_molvi_listening"
    fi
}
_molvi_port=$(cat "$_molvi_port_file" 2>/dev/null || true)
case $_molvi_port in '' | *[!0-9]*) _molvi_port=0 ;; esac
_molvi_got=$(_molvi_serve "$_molvi_port")
if [ -z "$_molvi_got" ] && [ "$_molvi_port" != 0 ]; then
    _molvi_got=$(_molvi_serve 0)
    if [ -n "$_molvi_got" ]; then
        echo "local file server: port $_molvi_port is busy, moved to $_molvi_got for good;" \
            "add-ons published for port $_molvi_port need publishing again" >&2
    fi
fi
if [ -n "$_molvi_got" ]; then
    echo "$_molvi_got" >"$_molvi_port_file"
    MOLVI_SERVER_URL="http://127.0.0.1:$_molvi_got/"
    # For publishing to the same server by hand (see the README).
    echo "$MOLVI_SERVER_URL" >"$_molvi_build/file-server.url"
    # The installer that local-installer.sh packed, signed for the version offered.
    _molvi_installer=()
    if [ -f "$_molvi_build/molviProgram_setup.run" ] && [ -f "$_molvi_build/installer.key" ]; then
        _molvi_installer=(--program-version "${MOLVI_LOCAL_PROGRAM_VERSION:-$(sed -n \
            's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$_molvi_build/CMakeCache.txt")}"
            --installer "$_molvi_build/molviProgram_setup.run" --sign-key "$_molvi_build/installer.key")
    fi
    # An author's newer release of an example stays as it is.
    if ! "$_molvi_build/bin/molviPublish" --base "$MOLVI_SERVER_URL" --out "$_molvi_tree" --keep-newer \
        "${_molvi_installer[@]}" "$_molvi_build"/addon-packages/*/ >&2; then
        echo "publishing the example add-ons failed; the catalogue stays as it was" >&2
    fi
    export MOLVI_SERVER_URL
    echo "local file server: $MOLVI_SERVER_URL (log: $_molvi_build/file-server.log)" >&2
else
    echo "local file server did not start; see $_molvi_build/file-server.log" >&2
fi
unset -f _molvi_serve
unset _molvi_build _molvi_tree _molvi_port_file _molvi_listening _molvi_port _molvi_got _molvi_installer
