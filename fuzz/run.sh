#!/bin/sh
# Builds the ZIP reader's libFuzzer target with clang (address and undefined-behaviour
# sanitizers) and runs it for SECONDS (default 600) on one core, seeded with the test archives.
#   fuzz/run.sh [SECONDS]
# Work folder: build/fuzz (corpus, findings as crash-*/timeout-*/oom-*, the log fuzz.log).
# Needs clang and libFuzzer (Debian: clang-14 with libclang-rt-14-dev), zlib and python3.
set -eu
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fuzz
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out/gen" "$out/corpus" "$out/findings"

# unicode.cpp includes tables generated from the system's Unicode data, as in the CMake build.
python3 "$root/tools/gen_unicode.py" /usr/share/unicode/UnicodeData.txt \
  /usr/share/unicode/PropList.txt "$out/gen/unicode_tables.inc"

"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -Wall -Wextra -Werror \
  -I"$root/src" -I"$out/gen" \
  "$root/fuzz/zip_reader_fuzz.cpp" "$root/src/install/zip_reader.cpp" \
  "$root/src/platform/rfile_posix.cpp" "$root/src/core/unicode.cpp" \
  -lz -o "$out/zip_reader_fuzz"

# Seeds: the test archives, except the 64 KiB bomb that would make every input long.
for f in "$root"/tests/install/fixtures/*.zip; do
  case $(basename "$f") in handmade_bomb.zip) continue ;; esac
  cp "$f" "$out/corpus/seed-$(basename "$f")"
done

cd "$out"
nice -n 19 ./zip_reader_fuzz -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -dict="$root/fuzz/zip.dict" -artifact_prefix="$out/findings/" \
  -print_final_stats=1 corpus 2>&1 | tee fuzz.log | grep -E "^#[0-9]+ +(pulse|DONE)|ERROR|stat::|Done" || true
echo "log: $out/fuzz.log; findings: $(ls "$out/findings" | wc -l) file(s) in $out/findings"
