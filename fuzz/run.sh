#!/usr/bin/env bash
# Builds the libFuzzer targets through the linux-fuzz preset (clang-14 with the address and
# undefined-behaviour sanitizers) and runs each for SECONDS (default 600), one after another, on
# one core. Exits non-zero when a fuzzer finds anything (a crash, a leak, a time-out, a broken
# promise) or does not run.
#   fuzz/run.sh [SECONDS] [TARGET...]     TARGET: zip_reader, a2s, a2s_players, json (default: all)
# Work folder: build/fuzz/<target> (the grown corpus, findings as crash-*/timeout-*/oom-*/leak-*,
# the log fuzz.log). Seeds: fuzz/seeds/<target>, fuzz/corpus/<target> when present, and for the
# ZIP reader the test archives.
# Needs clang-14 and libFuzzer (Debian: clang-14 with libclang-rt-14-dev). On a shared machine:
#   nice -n 10 fuzz/run.sh
set -euo pipefail
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=(zip_reader a2s a2s_players json)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz

failed=()
for t in "${targets[@]}"; do
  bin=$root/build/linux-fuzz/fuzz/${t}_fuzz
  [ -x "$bin" ] || { echo "fuzz: no target $t"; exit 2; }
  out=$root/build/fuzz/$t
  mkdir -p "$out/corpus" "$out/findings"
  rm -f "$out"/findings/*
  seeds=()
  for d in "$root/fuzz/seeds/$t" "$root/fuzz/corpus/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  opts=(-max_len=4096)
  case $t in
    zip_reader)
      # The test archives, except the 64 KiB bomb that would make every input long.
      for f in "$root"/tests/install/fixtures/*.zip; do
        case $(basename "$f") in handmade_bomb.zip) continue ;; esac
        cp "$f" "$out/corpus/seed-$(basename "$f")"
      done
      opts=(-max_len=16384 -dict="$root/fuzz/zip.dict")
      ;;
    json) opts=(-max_len=4096 -dict="$root/fuzz/json.dict") ;;
  esac
  echo "== $t: ${seconds}s"
  # The grown corpus comes first: libFuzzer writes new inputs into the first folder only.
  status=0
  (cd "$out" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    "${opts[@]}" -artifact_prefix="$out/findings/" -print_final_stats=1 \
    corpus "${seeds[@]}") >"$out/fuzz.log" 2>&1 || status=$?
  grep -E "^#[0-9]+[[:space:]]+DONE|ERROR|broken promise|stat::number_of_executed_units|stat::peak_rss" \
    "$out/fuzz.log" || true
  findings=$(find "$out/findings" -type f | wc -l)
  echo "$t: exit $status, $findings finding(s) in $out/findings, log $out/fuzz.log"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then failed+=("$t"); fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FOUND in ${failed[*]}"
  exit 1
fi
