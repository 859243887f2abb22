#!/usr/bin/env bash
# Installs what the Windows build needs: the mingw-w64 posix-thread compilers,
# NSIS, osslsigncode, Wine and the tools the library sources build with, and
# adds Debian's source lines (in a file of their own) for the cross-built
# libraries. Does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev nsis osslsigncode wine64 xvfb xauth x11-utils imagemagick
  autoconf automake libtool dpkg-dev cmake ninja-build pkg-config perl python3
  qttools5-dev-tools qttranslations5-l10n zip unzip
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

updated=0
sources=/etc/apt/sources.list.d/molvi-deb-src.sources
if [ ! -e "$sources" ]; then
  echo "adding Debian's source lines in $sources" >&2
  $SUDO tee "$sources" >/dev/null <<'LINES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LINES
  $SUDO apt-get update -qq
  updated=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
[ $updated -eq 1 ] || $SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
