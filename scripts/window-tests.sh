#!/usr/bin/env bash
# The launcher's window under Wine and Xvfb, driven like a player (tests/window), and the Win32
# toolkit's own window suites (ToolkitWin*) of the Windows test binary under the same display.
# Fails on any fault Wine reports swallowing (err:seh).
#
# Usage: scripts/window-tests.sh [RESULTS_FOLDER] [unittest names...]
# Writes windows-window.json (the player-driven tests), windows-window-150.json (the window at
# 150 % scaling, on a display of its own with a 144 DPI prefix), windows-window-150-small.json
# (the same on a screen too short for it) and windows-window-toolkit.json
# (gtest) into the results folder (default build/test-results), with their logs beside them.
# Given test names, runs only those, at 100 %.
set -uo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/test-results}
shift || true
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/windows-window.json" "$out/windows-window-150.json" "$out/windows-window-150-small.json" \
  "$out/windows-window-toolkit.json"

missing=()
for f in build/win64/zentar.exe build/win64/tools/wintree/wintree.exe \
    build/win64/tools/fakegame/hl.exe build/win64/tests/zentar-tests.exe \
    build/linux/tools/zentar-web build/linux/tools/zentar-gamesim build/linux/zentar-presence; do
  [ -e "$f" ] || missing+=("$f")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "window tests: not built: ${missing[*]}"
  exit 1
fi

source scripts/window-env.sh || { echo "window tests: no display"; exit 1; }
echo "window tests on display $DISPLAY, prefix $WINEPREFIX"
mkdir -p build/window-tests
status=0

python3 tests/window/run.py "$out/windows-window.json" "$@" >"$out/windows-window.log" 2>&1 ||
  status=1
grep -E '^(test_|Ran |OK|FAILED)' "$out/windows-window.log" | tail -n 40

if [ $# -eq 0 ]; then
  results=$(winepath -w "$out/windows-window-toolkit.json")
  wine build/win64/tests/zentar-tests.exe --gtest_filter='ToolkitWin*' \
    --gtest_output="json:$results" >"$out/windows-window-toolkit.log" 2>&1 || status=1
  tail -n 3 "$out/windows-window-toolkit.log"
  if grep -q 'err:seh' "$out/windows-window-toolkit.log"; then
    echo "window tests: Wine swallowed a fault in the toolkit suites:"
    grep 'err:seh' "$out/windows-window-toolkit.log" | head -n 5
    status=1
  fi
fi

if [ $# -eq 0 ]; then
  # 150 %: its own display and prefix, so a subshell with its own environment.
  (
    unset DISPLAY
    export ZENTAR_DISPLAY_DPI=144
    source scripts/window-env.sh || exit 1
    python3 tests/window/run.py "$out/windows-window-150.json" dpi_window
  ) >"$out/windows-window-150.log" 2>&1 || status=1
  grep -E '^(test_|Ran |OK|FAILED)' "$out/windows-window-150.log"
  # 150 % on a screen 1000 pixels high: the window must fit it.
  (
    unset DISPLAY
    export ZENTAR_DISPLAY_DPI=144 ZENTAR_DISPLAY_SIZE=1920x1000x24
    source scripts/window-env.sh || exit 1
    python3 tests/window/run.py "$out/windows-window-150-small.json" dpi_window.SmallScreen150
  ) >"$out/windows-window-150-small.log" 2>&1 || status=1
  grep -E '^(test_|Ran |OK|FAILED)' "$out/windows-window-150-small.log"
fi
exit $status
