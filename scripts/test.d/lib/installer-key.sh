#!/usr/bin/env bash
# Gives a configured build tree an installer key of its own
# (<build>/installer.key, made once with the tree's publishing tool), so the
# program packed from that tree trusts the installers signed with it.
#   installer-key.sh <build folder>
set -euo pipefail
build="$1"
key="$build/installer.key"
publish="$build/bin/molviPublish"
[ -x "$publish" ] || cmake --build "$build" --target molviPublish >/dev/null
[ -f "$key" ] || "$publish" --make-key "$key" >/dev/null
public=$("$publish" --public-key "$key")
configured=$(sed -n 's/^MOLVI_INSTALLER_PUBLIC_KEY:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$configured" != "$public" ]; then
    cmake "$build" -DMOLVI_INSTALLER_PUBLIC_KEY="$public" >/dev/null
fi
