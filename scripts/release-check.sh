#!/usr/bin/env bash
# Checks that a release is reproducible, with the settings make release takes: the committed tree
# is unpacked into two folders of different names and lengths, each builds the release from
# scratch (no compiler cache), and what must not depend on the machine or the run is compared
# byte for byte: the unsigned program and its debug information, and the archive and checksums.
# A signed release differs between runs in its signature only (a signing time and timestamp are
# in it), so then the archive is compared as made from one given signed program by each tree.
#
# Usage: scripts/release-check.sh   (make release-check, with the settings of make release)
# Uses ZENTAR_API_BASE and ZENTAR_UPDATE_PUBKEY when given, otherwise an example origin and the
# test suite's public key (only the public half is needed to build); the code-signing settings
# (scripts/codesign.sh) as given. It says which it used.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/codesign.sh
work=$root/build/release-check
rm -rf "$work"
mkdir -p "$work"

given() { [ -n "${!1:-}" ] && echo "given" || echo "not given, $2"; }
echo "release-check: settings:"
echo "  ZENTAR_API_BASE: $(given ZENTAR_API_BASE "the example https://cs16.example.ru")"
echo "  ZENTAR_UPDATE_PUBKEY: $(given ZENTAR_UPDATE_PUBKEY "the test suite's public key")"
echo "  ZENTAR_CODESIGN_CERT: $(given ZENTAR_CODESIGN_CERT "no Authenticode")"
export ZENTAR_API_BASE=${ZENTAR_API_BASE:-https://cs16.example.ru}
export ZENTAR_UPDATE_PUBKEY=${ZENTAR_UPDATE_PUBKEY:-$(tr -d '\n' <tests/install/fixtures/sig/test_key.hex)}
echo "  building for $ZENTAR_API_BASE with the update key $ZENTAR_UPDATE_PUBKEY"
codesign_settings >"$work/codesign.txt" || exit 2
sed 's/^release: /  /' "$work/codesign.txt"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse --short HEAD)
version=$(scripts/version.sh)
export CCACHE_DISABLE=1 RELEASE_NO_CLI=1

trees=("$work/one" "$work/the-second-folder")
for tree in "${trees[@]}"; do
  mkdir -p "$tree"
  git archive HEAD | tar -x -C "$tree"
  echo "== release-check: building commit $commit in $tree"
  if ! "$tree/scripts/release.sh" >"$tree.log" 2>&1; then
    tail -n 30 "$tree.log"
    echo "release-check: the build in $tree failed (log: $tree.log)"
    exit 1
  fi
done

status=0
same() {
  if cmp -s "$1" "$2"; then
    echo "identical: $3 ($(sha256sum <"$1" | cut -c1-16)…)"
  else
    echo "DIFFERENT: $3"
    status=1
  fi
}
one=${trees[0]}
two=${trees[1]}
same "$one/build/release/zentar-unsigned.exe" "$two/build/release/zentar-unsigned.exe" \
  "the unsigned program"
same "$one/dist/$version/zentar.exe.debug" "$two/dist/$version/zentar.exe.debug" \
  "its debug information"
if [ -z "$codesign_cert" ]; then
  for f in $(cd "$one/dist/$version" && ls); do
    same "$one/dist/$version/$f" "$two/dist/$version/$f" "$f"
  done
  [ "$(cd "$one/dist/$version" && ls)" = "$(cd "$two/dist/$version" && ls)" ] ||
    { echo "DIFFERENT: the two dist folders hold other files"; status=1; }
else
  # The signed program of the first tree, packed by each tree's script.
  signed=$one/build/release/zentar-signed.exe
  "$one/scripts/release.sh" --pack "$signed" "$work/pack-one" >/dev/null
  "$two/scripts/release.sh" --pack "$signed" "$work/pack-two" >/dev/null
  for f in zentar-$version-win64.zip SHA256SUMS; do
    same "$work/pack-one/$f" "$work/pack-two/$f" "$f, packed from one signed program"
  done
  same "$one/dist/$version/zentar-$version-win64.zip" "$work/pack-one/zentar-$version-win64.zip" \
    "the release's own archive and the one packed again"
fi
if [ $status -ne 0 ]; then
  echo "release-check: the two builds differ"
  exit 1
fi
echo "release-check: two builds of $commit in two folders gave identical bytes"
