#!/usr/bin/env bash
# Run by run.sh after the build: readies a signed installer for the local file
# server, so "检查更新" and "立刻更新" can be tried on this machine. Makes a key
# once (<build>/installer.key, kept off the file server), builds the program
# with its public half, and packs molviProgram_setup.run whenever the program
# changed. A build that trusts another key gets no installer.
set -euo pipefail
build="${MOLVI_BUILD_DIR:-build/default}"
key="$build/installer.key"
setup="$build/molviProgram_setup.run"
publish="$build/bin/molviPublish"

[ -f "$key" ] || "$publish" --make-key "$key" >/dev/null
public=$("$publish" --public-key "$key")
configured=$(sed -n 's/^MOLVI_INSTALLER_PUBLIC_KEY:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -z "$configured" ]; then
    echo "building the program with the local installer key $public" >&2
    cmake "$build" -DMOLVI_INSTALLER_PUBLIC_KEY="$public" >/dev/null
    cmake --build "$build"
    configured="$public"
fi
if [ "$configured" != "$public" ]; then
    echo "the build trusts the installer key $configured, not $key: the local file server offers no installer" >&2
    rm -f "$setup"
    exit 0
fi
if [ ! -f "$setup" ] || [ -n "$(find "$build/bin" -newer "$setup" -print -quit)" ]; then
    packs="$build/packages"
    if ! (cd "$build" && cpack -G STGZ -B "$PWD/packages") >"$build/packages.log" 2>&1; then
        echo "packing the installer failed; see $build/packages.log" >&2
        rm -f "$setup"
        exit 0
    fi
    cp "$packs/molviProgram_setup.run" "$setup"
fi
