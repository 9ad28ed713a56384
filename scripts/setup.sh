#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, and only what is missing.
set -euo pipefail

pkgs=(
  build-essential cmake ninja-build pkg-config python3 git
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  nlohmann-json3-dev libstb-dev libcpp-httplib-dev googletest
  libcurl4-openssl-dev libssl-dev zlib1g-dev libz-mingw-w64-dev
  unicode-data wine wine64 xvfb xauth
  xdotool xclip imagemagick x11-utils fonts-wine
  curl zip unzip qstat locales openssl osslsigncode
  fonts-dejavu-core fonts-dejavu-extra libcairo2-dev
  libmicrohttpd-dev nginx wrk
)
# Never fonts-liberation or fonts-liberation2: with Liberation Sans installed, Wine 8 crashes
# inside gdi32 when an editor lays out Cyrillic text (the window tests would see blank editors).

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
