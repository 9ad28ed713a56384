#!/usr/bin/env bash
# Runs every suite: the native test binary, then the same suite as a Windows binary under Wine
# against the same kind of loopback web service, then the checks of the Windows outputs.
# Expects both targets built (make test does that first).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/test-results
mkdir -p "$out"
rm -f "$out"/*.json

failed_suites=()
web_pid=""
sim_pid=""
cleanup() {
  [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null && wait "$web_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  true
}
trap cleanup EXIT

# 1. Native suite. It starts its web service in-process.
echo "== native suite (linux)"
if ! build/linux/tests/zentar-tests --gtest_output="json:$out/linux.json" >"$out/linux.log" 2>&1; then
  failed_suites+=(linux)
fi
tail -n 3 "$out/linux.log"

# 2. Windows suite under Wine, against a web service and game-server simulators started here.
echo "== windows suite (wine)"
source scripts/wine-env.sh
source scripts/servers.sh
start_server build/linux/tools/zentar-web --control
web_pid=$server_pid port=$server_port
start_server build/linux/tools/zentar-gamesim --control
sim_pid=$server_pid simport=$server_port
if [ -z "$port" ] || [ -z "$simport" ]; then
  [ -z "$port" ] && echo "the test web service did not start"
  [ -z "$simport" ] && echo "the game-server simulator did not start"
  failed_suites+=(windows)
else
  export ZENTAR_TEST_WEB="http://127.0.0.1:$port"
  export ZENTAR_TEST_GAMESIM="127.0.0.1:$simport"
  if ! wine build/win64/tests/zentar-tests.exe --gtest_output="json:$(winepath -w "$out/windows.json" 2>/dev/null)" \
      >"$out/windows.log" 2>&1; then
    failed_suites+=(windows)
  fi
  tail -n 3 "$out/windows.log"
  unset ZENTAR_TEST_WEB ZENTAR_TEST_GAMESIM
fi

# The self-update's swap script once more under a Russian system's console code page (866),
# where the Cyrillic folders go into the script as they are instead of as short names.
# Wine takes its code pages from the C library's locale, so the Russian one is compiled into the
# build folder (nothing system-wide changes).
echo "== windows swap script, code page 866 (wine, Russian locale)"
if [ ! -f build/locale/ru_RU.UTF-8/LC_CTYPE ]; then
  mkdir -p build/locale
  localedef -i ru_RU -f UTF-8 build/locale/ru_RU.UTF-8 || echo "localedef failed"
fi
if ! LOCPATH="$PWD/build/locale" LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 ZENTAR_TEST_OEMCP=866 \
    wine build/win64/tests/zentar-tests.exe \
    --gtest_filter='SwapScriptWin.*' \
    --gtest_output="json:$(winepath -w "$out/windows-ru.json" 2>/dev/null)" >"$out/windows-ru.log" 2>&1; then
  failed_suites+=(windows-ru)
fi
tail -n 3 "$out/windows-ru.log"

# 3. The Windows programs are single files that import only Windows' own DLLs; and the check
# itself rejects a program that needs a DLL Windows does not have (zlib1.dll here).
echo "== windows import tables"
if ! scripts/check-imports.sh build/win64/zentar-cli.exe build/win64/tests/zentar-tests.exe; then
  failed_suites+=(imports)
fi
probe=$(mktemp -d)
printf '#include <zlib.h>\nint main() { return zlibVersion()[0] == 0; }\n' >"$probe/p.cpp"
if ! x86_64-w64-mingw32-g++-posix "$probe/p.cpp" -o "$probe/p.exe" -lz; then
  echo "imports: cannot build the probe that needs zlib1.dll"
  failed_suites+=(imports-check)
elif scripts/check-imports.sh "$probe/p.exe" >/dev/null 2>&1; then
  echo "imports: the check accepted a program that needs zlib1.dll"
  failed_suites+=(imports-check)
fi
rm -rf "$probe"

if [ ${#failed_suites[@]} -ne 0 ]; then
  echo "FAILED: ${failed_suites[*]}"
fi

# Totals over both suites.
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
passed = failed = 0
for name in ("linux", "windows", "windows-ru"):
    p = os.path.join(out, name + ".json")
    if not os.path.exists(p):
        print(f"{name}: no results (the suite did not run to the end)")
        failed += 1
        continue
    r = json.load(open(p))
    f = r.get("failures", 0) + r.get("errors", 0)
    n = r.get("tests", 0) - r.get("disabled", 0)
    print(f"{name}: {n - f} passed, {f} failed")
    passed += n - f
    failed += f
print(f"{passed} passed, {failed} failed")
PY

[ ${#failed_suites[@]} -eq 0 ]
