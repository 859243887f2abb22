#!/usr/bin/env bash
# The Debian package: its control record, lintian without errors and with only
# the accepted warnings, every file in its place once unpacked into a
# temporary root, where the program finds its libraries, and the uninstall
# script run from there against a temporary home.
set -euo pipefail
# A failing check names itself; set -e alone would end the test without a word.
trap 'echo "deb.sh:$LINENO: failed: $BASH_COMMAND" >&2' ERR
build="$1"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -D CPACK_MOLVI_KEYLESS_TEST_PACKAGE=ON -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/out/molvi_5.1.0_amd64.deb"
test -f "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
test "$(field Package)" = molvi
test "$(field Version)" = 5.1.0
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]]
# Dependencies come from the libraries the binaries link.
for dependency in libqt5widgets5 libcurl4 libsodium23 libzip4; do
    grep -q "$dependency" <<<"$(field Depends)" || { echo "Depends lacks $dependency: $(field Depends)" >&2; exit 1; }
done

# Accepted warnings: the package ships private libraries under /usr/lib/molvi,
# for which cpack's maintainer scripts still run ldconfig, and the add-on
# developer tools come without manual pages.
accepted='^W: molvi: (maintscript-calls-ldconfig \[(postinst|postrm)\]|no-manual-page \[usr/bin/molvi(Publish|FileServer)\])$'
lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian" | grep -vE "$accepted" >&2; then
    echo "lintian reported the lines above" >&2
    exit 1
fi
if grep -qE '^(E|X): |internal error|error: ' "$work/lintian"; then
    cat "$work/lintian" >&2
    exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Every file in one of the places it belongs (the SDK keeps its own folders).
places='^\./usr/(lib/molvi/(molviProgram|uninstall\.sh|lib[A-Za-z]+\.so(\.[0-9]+)*|source/img/[a-z]+\.(png|svg))|share/applications/molvi小程序\.desktop|share/icons/hicolor/([0-9]+x[0-9]+/apps/molviProgram\.png|scalable/apps/molviProgram\.svg)|share/metainfo/org\.molvi\.molviProgram\.metainfo\.xml|share/doc/molvi/(copyright|changelog\.gz)|include/molvi/.+|lib/cmake/molvi/.+|bin/molvi(Publish|FileServer))$'
(cd "$root" && find . ! -type d) | LC_ALL=C sort >"$work/files"
if grep -vE "$places" "$work/files" >&2; then
    echo "files outside their places (above)" >&2
    exit 1
fi
for needed in usr/lib/molvi/molviProgram usr/lib/molvi/libmolviHost.so usr/share/icons/hicolor/48x48/apps/molviProgram.png \
    usr/include/molvi/addon/addon.h usr/lib/cmake/molvi/molviConfig.cmake; do
    test -e "$root/$needed" || { echo "missing: $needed" >&2; exit 1; }
done
grep -qx 'Exec=/usr/lib/molvi/molviProgram' "$root/usr/share/applications/molvi小程序.desktop"
# Stripped, and the private libraries resolve inside the unpacked tree. The
# tools' output is taken whole first: grep -q ending a pipe early makes the
# writer fail on the closed pipe, which pipefail reports, more often under load.
sections=$(readelf -S "$root/usr/lib/molvi/molviProgram")
if grep -q '\.debug_info' <<<"$sections"; then
    echo "the program is not stripped" >&2
    exit 1
fi
libraries=$(LD_LIBRARY_PATH= ldd "$root/usr/lib/molvi/molviProgram")
if grep -E 'not found' <<<"$libraries" >&2; then
    exit 1
fi
grep -q "$root/usr/lib/molvi/libmolviHost.so" <<<"$libraries"

# The uninstall script "卸载" starts: it removes the clicking user's autostart
# entry of this installation and asks polkit to have apt-get remove the
# package. pkexec is the privilege boundary, so a stand-in first on PATH takes
# its place: it records its arguments and ends with the status a case asks for.
uninstaller="$root/usr/lib/molvi/uninstall.sh"
test -x "$uninstaller"
test "$(head -n 1 "$uninstaller")" = '#!/bin/sh'
standin="$work/standin"
mkdir "$standin"
cat >"$standin/pkexec" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$@" >"$PKEXEC_RECORD"
exit "$PKEXEC_STATUS"
STANDIN
chmod +x "$standin/pkexec"
# The only tool the script needs; a real pkexec elsewhere on the machine stays out of reach.
tools="$work/tools"
mkdir "$tools"
ln -s "$(command -v rm)" "$tools/rm"
call=$(printf '%s\n' /usr/bin/apt-get --yes remove "$(field Package)")
ours='Exec="/usr/lib/molvi/molviProgram" startup'
elsewhere='Exec="/home/someone/.local/lib/molvi/molviProgram" startup'
refused='未获得管理员授权，未卸载molvi小程序！'
# case | pkexec's exit status, or none | the entry's Exec line, or nothing |
# config folder (xdg: $XDG_CONFIG_HOME, home: ~/.config with it unset) | exit status | stderr | entry stays |
# the script's arguments (as the about page passes them) | ~/molvi stays
cases=(
    "removed|0|$ours|xdg|0||no||yes"
    "removed from ~/.config|0|$ours|home|0||no||yes"
    "another installation's entry|0|$elsewhere|xdg|0||yes||yes"
    "no entry|0||xdg|0||-||yes"
    "confirmed in the window|0|$ours|xdg|0||no|--unattended|yes"
    "confirmed with the data folder|0|$ours|xdg|0||no|--unattended --purge|no"
    "dialog dismissed|126|$ours|xdg|1|$refused|yes||yes"
    "dismissed with the data folder|126|$ours|xdg|1|$refused|yes|--unattended --purge|yes"
    "not authorised|127|$ours|xdg|1|$refused|yes||yes"
    "apt-get failed|100|$ours|xdg|1|软件包管理器未能卸载molvi小程序（退出码100）！|yes||yes"
    "no pkexec|none|$ours|xdg|1|未找到 pkexec，无法获得管理员授权，未卸载molvi小程序！|yes||yes"
)
failed() { echo "uninstall script, $name: $*" >&2; exit 1; }
number=0
for row in "${cases[@]}"; do
    IFS='|' read -r name pkexec exec config want_status want_error stays arguments data <<<"$row"
    number=$((number + 1))
    home="$work/home$number"
    mkdir -p "$home/molvi"
    echo '{}' >"$home/molvi/settings.json"
    config_dir="$home/.config"
    [ "$config" = home ] || config_dir="$home/xdg-config"
    entry="$config_dir/autostart/molvi小程序.desktop"
    if [ -n "$exec" ]; then
        mkdir -p "$(dirname "$entry")"
        printf '[Desktop Entry]\nType=Application\nName=molvi小程序\n%s\nX-GNOME-Autostart-enabled=true\n' "$exec" >"$entry"
    fi
    path="$tools"
    [ "$pkexec" = none ] || path="$standin:$tools"
    status=0
    (
        export HOME="$home" PATH="$path" PKEXEC_RECORD="$home/pkexec" PKEXEC_STATUS="$pkexec"
        if [ "$config" = xdg ]; then export XDG_CONFIG_HOME="$config_dir"; else unset XDG_CONFIG_HOME; fi
        # shellcheck disable=SC2086
        exec "$uninstaller" $arguments
    ) </dev/null >"$home/out" 2>"$home/err" || status=$?
    [ "$status" -eq "$want_status" ] || failed "exit status $status, expected $want_status; stderr: $(cat "$home/err")"
    [ "$(cat "$home/err")" = "$want_error" ] || failed "stderr '$(cat "$home/err")', expected '$want_error'"
    if [ "$pkexec" = none ]; then
        [ ! -e "$home/pkexec" ] || failed "pkexec ran"
    else
        [ "$(cat "$home/pkexec")" = "$call" ] || failed "pkexec ran with '$(tr '\n' ' ' <"$home/pkexec")'"
    fi
    case $stays in
        yes) [ -f "$entry" ] || failed "the autostart entry is gone" ;;
        no) [ ! -e "$entry" ] || failed "the autostart entry is left" ;;
    esac
    [ "$want_status" -ne 0 ] || grep -q '已卸载' "$home/out" || failed "no word of success: $(cat "$home/out")"
    if [ "$data" = yes ]; then
        [ -f "$home/molvi/settings.json" ] || failed "the user's data lost its settings"
    else
        [ ! -e "$home/molvi" ] || failed "the user's data was kept"
    fi
done
echo "the uninstall script removes the autostart entry, calls pkexec and reports its refusal as expected"
echo "Debian package is sound ($(wc -l <"$work/files") files)"
