#!/usr/bin/env bash
# Runs one test executable with HOME and the XDG folders in a fresh temporary
# folder; the test dies with this script. What a killed test leaves there goes
# with the per-run folder (tests/CMakeLists.txt).
# As root it runs in a private mount namespace, where it may mount small file
# systems of its own (tests/support/small_volume.h) that vanish with it.
set -u
mkdir -p "${TMPDIR:-/tmp}"
home=$(mktemp -d "${TMPDIR:-/tmp}/molvi-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/.runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
run=(setpriv --pdeathsig KILL --)
unset MOLVI_TEST_PRIVATE_MOUNTS
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    export MOLVI_TEST_PRIVATE_MOUNTS=1
    run=(unshare --mount --propagation private "${run[@]}")
fi
"${run[@]}" "$@"
