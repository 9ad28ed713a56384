#!/usr/bin/env bash
# Builds the release: the Windows launcher with the project's web-service address and update key,
# stripped, signed with Authenticode when a code-signing certificate is given, and packed with
# the players' notes. Everything of one version goes to dist/<version>/:
#   zentar-<version>-win64.zip   what players download: zentar.exe and README.txt
#   zentar.exe                   the same program, for the update channel (sign-release.sh)
#   SHA256SUMS                   of both
# and prints the "launcher" entry for launcher.json with the program's size and sha256.
#   zentar.exe.debug             its debug information, for crash addresses
# The unsigned program stays in the build folder as zentar-unsigned.exe: two runs from one
# commit, in any two folders, give the same bytes there (and the same archive when unsigned).
# It also builds the native zentar-cli (build/linux) that signing and check-config use.
#
# Usage (make release passes these on):
#   ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY=04... scripts/release.sh
#   Code signing: ZENTAR_CODESIGN_CERT and the rest, see scripts/codesign.sh.
# Optional: RELEASE_BUILD_DIR (default build/release), RELEASE_DIST_DIR (default dist),
#   SOURCE_DATE_EPOCH (default: the time of the checked-out commit), RELEASE_PROGRAM (a
#   launcher already built with these settings: it is not built again; the tests use it),
#   RELEASE_NO_CLI=1 (zentar-cli is not built: release-check's trees have no use for it).
#   scripts/release.sh --pack PROGRAM FOLDER packs a finished program only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/codesign.sh

version=$(scripts/version.sh)
name=zentar-$version-win64

# pack PROGRAM FOLDER: the archive, the program beside it and their checksums; the same bytes
# for the same program, notes and SOURCE_DATE_EPOCH.
pack() {
  local program=$1 dist=$2 stage
  stage=$(mktemp -d)
  # The players' notes as Windows' Notepad opens them anywhere: UTF-8 with its mark, CRLF lines.
  { printf '\xef\xbb\xbf'; sed 's/$/\r/' docs/players.txt; } >"$stage/README.txt"
  mkdir -p "$dist"
  rm -f "$dist/$name.zip" "$dist/SHA256SUMS" "$dist/zentar.exe" "$dist/zentar.exe.sig"
  python3 scripts/release-zip.py "$dist/$name.zip" "$SOURCE_DATE_EPOCH" \
    zentar.exe="$program" README.txt="$stage/README.txt"
  cp "$program" "$dist/zentar.exe"
  chmod 644 "$dist/zentar.exe"
  (cd "$dist" && sha256sum "$name.zip" zentar.exe >SHA256SUMS)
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

if [ "${1:-}" = "--pack" ]; then
  [ $# -eq 3 ] || { echo "Использование: $0 --pack ПРОГРАММА ПАПКА" >&2; exit 2; }
  commit_time
  export TZ=UTC LC_ALL=C
  pack "$2" "$3"
  exit 0
fi

placeholder=$(sed -n 's/^set(ZENTAR_PLACEHOLDER_PUBKEY "\([0-9a-f]*\)")$/\1/p' CMakeLists.txt)
api=${ZENTAR_API_BASE:-}
# Hex digits in either case name the same key; the build takes them in lower case.
key=$(printf '%s' "${ZENTAR_UPDATE_PUBKEY:-}" | tr -d ' \t\r\n' | tr 'A-F' 'a-f')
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
codesign_settings || exit 2

build=${RELEASE_BUILD_DIR:-build/release}
dist=${RELEASE_DIST_DIR:-dist}
mkdir -p "$build" "$dist"
build=$(cd "$build" && pwd)
dist=$(cd "$dist" && pwd)/$version

commit_time
# The compiler must see the real paths to map them away: ccache (when used) keeps them as they are.
export CCACHE_BASEDIR=
export TZ=UTC LC_ALL=C

echo "release: ZENTAR $version for $api (commit time $SOURCE_DATE_EPOCH), building in $build"
if [ -n "${RELEASE_PROGRAM:-}" ]; then
  program=$RELEASE_PROGRAM
  echo "release: the launcher is $program, built before"
else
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
  program=$build/zentar.exe
fi
# The console tool the next steps use (signing checks with it; check-config), built natively.
if [ "${RELEASE_NO_CLI:-}" != 1 ]; then
  cmake --preset linux >/dev/null
  nice cmake --build --preset linux --target zentar-cli >/dev/null
fi

# The build keeps the debug information aside (zentar.exe.debug); the shipped copy loses its
# symbol table too. Signing comes after stripping (stripping would drop the signature) and
# before packing, so every published copy is the signed one.
x86_64-w64-mingw32-strip --strip-all -o "$build/zentar-unsigned.exe" "$program"
final=$build/zentar-unsigned.exe
if [ -n "$codesign_cert" ]; then
  codesign_sign "$build/zentar-unsigned.exe" "$build/zentar-signed.exe"
  final=$build/zentar-signed.exe
fi
pack "$final" "$dist"
cp "$program.debug" "$dist/zentar.exe.debug" 2>/dev/null || rm -f "$dist/zentar.exe.debug"
echo "release: $dist/$name.zip"
cat "$dist/SHA256SUMS"
# The launcher entry for launcher.json, with the size and digest every launcher checks the
# download against before its signature (the version is scripts/version.sh's, as everywhere).
size=$(stat -c %s "$dist/zentar.exe")
sum=$(sha256sum "$dist/zentar.exe" | cut -d' ' -f1)
echo "release: for launcher.json: \"launcher\": {\"url\": \"/launcher/zentar.exe\", \"version\": \"$version\", \"size\": $size, \"sha256\": \"$sum\"}"
if [ -z "$codesign_cert" ]; then
  echo "release: the program is UNSIGNED (no ZENTAR_CODESIGN_CERT)"
fi
