#!/usr/bin/env bash
# Builds the release: the Windows launcher with the project's web-service address and update key,
# stripped, packed with the players' notes into dist/zentar-<version>-win64.zip, and a
# SHA256SUMS beside it. Two runs from one commit, in any two folders, give the same bytes.
#
# Usage (make release passes these on):
#   ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY=04... scripts/release.sh
# Optional: RELEASE_BUILD_DIR (default build/release), RELEASE_DIST_DIR (default dist),
#   SOURCE_DATE_EPOCH (default: the time of the checked-out commit).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -n 's/^project(zentar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=zentar-$version-win64

# pack PROGRAM DIST: the archive and its checksum from a built program, the same bytes for the
# same program, notes and SOURCE_DATE_EPOCH.
pack() {
  local program=$1 dist=$2 stage
  stage=$(mktemp -d)
  # The build keeps the debug information aside (zentar.exe.debug); the shipped copy loses its
  # symbol table too.
  x86_64-w64-mingw32-strip --strip-all -o "$stage/zentar.exe" "$program"
  # The players' notes as Windows' Notepad opens them anywhere: UTF-8 with its mark, CRLF lines.
  { printf '\xef\xbb\xbf'; sed 's/$/\r/' docs/players.txt; } >"$stage/README.txt"
  mkdir -p "$dist"
  rm -f "$dist/$name.zip" "$dist/SHA256SUMS"
  python3 scripts/release-zip.py "$dist/$name.zip" "$SOURCE_DATE_EPOCH" \
    zentar.exe="$stage/zentar.exe" README.txt="$stage/README.txt"
  (cd "$dist" && sha256sum "$name.zip" >SHA256SUMS)
  rm -rf "$stage"
}

commit_time() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || [ -z "$SOURCE_DATE_EPOCH" ]; then
      echo "release: not a git checkout; give SOURCE_DATE_EPOCH (seconds) for the release's time" >&2
      exit 2
    fi
  fi
  export SOURCE_DATE_EPOCH
}

# scripts/release.sh --pack PROGRAM DIST: only the packing (the tests pack one build twice).
if [ "${1:-}" = "--pack" ]; then
  [ $# -eq 3 ] || { echo "Использование: $0 --pack ПРОГРАММА ПАПКА" >&2; exit 2; }
  commit_time
  export TZ=UTC LC_ALL=C
  pack "$2" "$3"
  exit 0
fi

placeholder=$(sed -n 's/^set(ZENTAR_PLACEHOLDER_PUBKEY "\([0-9a-f]*\)")$/\1/p' CMakeLists.txt)
api=${ZENTAR_API_BASE:-}
key=${ZENTAR_UPDATE_PUBKEY:-}
key=$(printf '%s' "$key" | tr -d ' \t\r\n')
if [ -z "$api" ] || [ -z "$key" ]; then
  echo "release: give the web-service address and the update key, for example:" >&2
  echo "  make release ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY=04…" >&2
  echo "(scripts/release-key.sh makes the key pair and prints the public half)" >&2
  exit 2
fi
if [ "$key" = "$placeholder" ]; then
  echo "release: ZENTAR_UPDATE_PUBKEY is the built-in placeholder, whose private half nobody has:" >&2
  echo "launchers built with it could never update themselves. Make the project's key pair with" >&2
  echo "scripts/release-key.sh and give its public half." >&2
  exit 2
fi

build=${RELEASE_BUILD_DIR:-build/release}
dist=${RELEASE_DIST_DIR:-dist}
mkdir -p "$build" "$dist"
build=$(cd "$build" && pwd)
dist=$(cd "$dist" && pwd)

commit_time
# The compiler must see the real paths to map them away: ccache (when used) keeps them as they are.
export CCACHE_BASEDIR=
export TZ=UTC LC_ALL=C

echo "release: ZENTAR $version for $api (commit time $SOURCE_DATE_EPOCH), building in $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DZENTAR_RELEASE=ON \
  -DZENTAR_API_BASE="$api" \
  -DZENTAR_UPDATE_PUBKEY="$key" >"$build/configure.log" || {
  cat "$build/configure.log" >&2
  exit 1
}
nice cmake --build "$build" --target zentar

pack "$build/zentar.exe" "$dist"
echo "release: $dist/$name.zip"
cat "$dist/SHA256SUMS"
