#!/usr/bin/env bash
# The window benchmark (bench/window_bench.py) on a virtual display with a prepared Wine prefix.
# Usage: bench/window_bench.sh [RUNS]   (needs the win64 and linux builds)
set -uo pipefail
cd "$(dirname "$0")/.."
ZENTAR_XVFB=1 source scripts/window-env.sh || exit 1
python3 bench/window_bench.py "$@"
