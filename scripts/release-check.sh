#!/usr/bin/env bash
# Checks that a release is reproducible: the committed tree is unpacked into two folders of
# different names and lengths, each builds the release from scratch (no compiler cache), and
# the two archives and checksum files must be byte-identical.
#
# Usage: scripts/release-check.sh   (make release-check)
# Uses ZENTAR_API_BASE and ZENTAR_UPDATE_PUBKEY when given, otherwise an example origin and the
# test suite's public key (only the public half is needed to build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/release-check
rm -rf "$work"
mkdir -p "$work"

export ZENTAR_API_BASE=${ZENTAR_API_BASE:-https://cs16.example.ru}
export ZENTAR_UPDATE_PUBKEY=${ZENTAR_UPDATE_PUBKEY:-$(tr -d '\n' <tests/install/fixtures/sig/test_key.hex)}
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse --short HEAD)
export CCACHE_DISABLE=1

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

a=${trees[0]}/dist
b=${trees[1]}/dist
status=0
for f in $(cd "$a" && ls); do
  if cmp -s "$a/$f" "$b/$f"; then
    echo "identical: $f ($(sha256sum <"$a/$f" | cut -c1-16)…)"
  else
    echo "DIFFERENT: $f"
    status=1
  fi
done
[ "$(cd "$a" && ls)" = "$(cd "$b" && ls)" ] || { echo "DIFFERENT: the two dist folders hold other files"; status=1; }
if [ $status -ne 0 ]; then
  # Which entries differ, to start the search.
  mkdir -p "$work/x1" "$work/x2"
  unzip -q -o "$a"/*.zip -d "$work/x1"
  unzip -q -o "$b"/*.zip -d "$work/x2"
  diff -r "$work/x1" "$work/x2" || true
  echo "release-check: the two builds differ"
  exit 1
fi
echo "release-check: two builds of $commit in two folders gave identical bytes"
