#!/usr/bin/env bash
# Pictures of the program's pages as a user sees them: the built program, run
# packaged in a throw-away HOME with the example add-on installed and a local
# file server, on an X server of its own (Xvfb, 1280 × 800), once per theme.
#   bash scripts/screenshots.sh [DIR]      (default docs/screenshots)
# Needs Xvfb, xdotool and ImageMagick's import; builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(pwd)/${MOLVI_BUILD_DIR:-build/default}"
out="$(realpath -m "${1:-docs/screenshots}")"
for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed" >&2; exit 1; }
done
mkdir -p "$out"

# Navigation items of the open pane at this window size, and their pages.
pages=("home@160,65" "download@160,105" "addon@160,154" "settings@160,735" "about@160,775")

shoot() {
    local theme=$1 work
    work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-shots.XXXXXX")
    (
        export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/.runtime"
        mkdir -p "$HOME/app" "$HOME/molvi/addon/hello" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
        chmod 700 "$XDG_RUNTIME_DIR"
        # Packaged: a copy without the development marker beside it.
        cp "$build/bin/molviProgram" "$HOME/app/"
        ln -s "$build/bin/source" "$HOME/app/source"
        mkdir -p "$work/tree"
        "$build/bin/molviFileServer" --root "$work/tree" --port-file "$work/port" --parent $$ >/dev/null 2>&1 &
        for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
        export MOLVI_SERVER_URL="http://127.0.0.1:$(cat "$work/port")/"
        "$build/bin/molviPublish" --base "$MOLVI_SERVER_URL" --out "$work/tree" "$build"/addon-packages/*/ >/dev/null
        cp "$work/tree/Code/addon/hello/addon.json" "$HOME/molvi/addon/hello/"
        python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
            "$work/tree/Code/addon/hello/hello.zip" "$HOME/molvi/addon/hello"
        echo "{\"theme\": \"Theme.${theme^^}\"}" >"$HOME/molvi/settings.json"

        local display=":$((100 + $$ % 100))" pid xvfb wid=""
        Xvfb "$display" -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        export DISPLAY="$display" QT_QPA_PLATFORM=xcb
        sleep 1
        "$HOME/app/molviProgram" >"$work/program.log" 2>&1 &
        pid=$!
        trap 'kill "$pid" "$xvfb" 2>/dev/null || true' EXIT
        for _ in $(seq 150); do
            wid=$(xdotool search --onlyvisible --pid "$pid" --name '5\.1\.0' 2>/dev/null | head -1) || true
            [ -n "$wid" ] && break
            sleep 0.2
        done
        [ -n "$wid" ] || { echo "screenshots: the window did not show" >&2; exit 1; }
        xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 800
        sleep 6 # the start's bars have gone
        for page in "${pages[@]}"; do
            local name=${page%%@*} at=${page#*@}
            xdotool mousemove --window "$wid" "${at%,*}" "${at#*,}" click 1
            xdotool mousemove 1279 799 # no hover left on the pane
            sleep 1.5 # the page's slide and fades end
            import -window "$wid" "$out/program-$name-$theme.png"
        done
    )
    rm -rf "$work"
}

shoot light
shoot dark
echo "screenshots: written to $out"
