#!/usr/bin/env bash
# The installed program end to end: builds it with an installer key of its own
# (build/package, program and libraries only), packs molviProgram_setup.run and
# the Debian package and runs tests/package/installed.sh on them in an X
# session with a tray host and a session bus. Needs the default build's
# publishing tool and example add-on.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
default=build/default
package=build/package

mkdir -p "$package"
key="$package/installer.key"
[ -f "$key" ] || "$default/bin/molviPublish" --make-key "$key" >/dev/null
cmake -S . -B "$package" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOLVI_BUILD_TESTS=OFF -DMOLVI_BUILD_TOOLS=OFF \
    -DMOLVI_BUILD_EXAMPLES=OFF -DMOLVI_INSTALLER_PUBLIC_KEY="$("$default/bin/molviPublish" --public-key "$key")" >/dev/null
cmake --build "$package" -j "$jobs" --target molviProgram
rm -rf "$package/packages"
if ! (cd "$package" && cpack -G "STGZ;DEB" -B "$PWD/packages") >"$package/cpack.log" 2>&1; then
    cat "$package/cpack.log" >&2
    exit 1
fi
bash tests/home.sh bash tests/integration/background/xsession.sh dbus-run-session -- \
    bash tests/package/installed.sh "$package/packages/molviProgram_setup.run" "$key" "$default" \
    "$package/packages/molvi_5.1.0_amd64.deb"
