#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libcurl4-openssl-dev nlohmann-json3-dev libspdlog-dev libfmt-dev
  libzip-dev zipcmp zipmerge ziptool libsodium-dev libcpp-httplib-dev libssl-dev
  g++-mingw-w64-x86-64 wine64
  fonts-noto-cjk fonts-noto-core
  xvfb xauth trayer xdotool x11-utils imagemagick desktop-file-utils appstream lintian
  dbus-daemon at-spi2-core python3-pyatspi
  nginx-light aria2 curl
  clang-format librsvg2-bin abigail-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
