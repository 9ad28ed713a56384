#!/usr/bin/env bash
# Prints the launcher's version, MAJOR.MINOR.PATCH, from project(zentar VERSION …) in
# CMakeLists.txt, the one place it is written.
set -euo pipefail
v=$(sed -n 's/^project(zentar VERSION \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
if [ -z "$v" ]; then
  echo "version: no project(zentar VERSION MAJOR.MINOR.PATCH …) line in CMakeLists.txt" >&2
  exit 1
fi
echo "$v"
