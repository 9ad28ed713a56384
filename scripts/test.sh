#!/usr/bin/env bash
# Runs every suite: the native test binary, the same binary built with AddressSanitizer and
# UndefinedBehaviorSanitizer and with ThreadSanitizer, then the same suite as a Windows binary
# under Wine against the same kind of loopback web service, then the launcher's window under
# Wine and Xvfb driven like a player, then the checks of the Windows outputs. Expects the four
# builds made (make test does that first).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/test-results
mkdir -p "$out"
rm -f "$out"/*.json

failed_suites=()
web_pid=""
sim_pid=""
probe=""
cleanup() {
  [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null && wait "$web_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$probe" ] && rm -rf "$probe"
  true
}
trap cleanup EXIT

# 1. Native suites: the plain build, then under the sanitizers (a report fails the run: ASan and
# UBSan abort at the first, ThreadSanitizer exits non-zero at the end). Each starts its web
# service in-process.
for preset in linux linux-asan linux-tsan; do
  echo "== native suite ($preset)"
  if [ ! -x "build/$preset/tests/zentar-tests" ]; then
    echo "build/$preset/tests/zentar-tests is not built"
    failed_suites+=("$preset")
    continue
  fi
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
      TSAN_OPTIONS=second_deadlock_stack=1 \
      "build/$preset/tests/zentar-tests" --gtest_output="json:$out/$preset.json" \
      >"$out/$preset.log" 2>&1; then
    failed_suites+=("$preset")
  fi
  tail -n 3 "$out/$preset.log"
done

# The Windows path of a results file; an empty or failed translation stops that suite loudly
# instead of running it without results.
win_path() {
  local p
  if ! p=$(winepath -w "$1") || [ -z "$p" ]; then
    echo "winepath could not translate $1" >&2
    return 1
  fi
  printf '%s\n' "$p"
}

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
  if ! results=$(win_path "$out/windows.json"); then
    failed_suites+=(windows)
  else
    # The toolkit's window suites need a display: they run in the window suite below.
    if ! wine build/win64/tests/zentar-tests.exe --gtest_filter='-ToolkitWin*' \
        --gtest_output="json:$results" >"$out/windows.log" 2>&1; then
      failed_suites+=(windows)
    fi
    tail -n 3 "$out/windows.log"
  fi
  unset ZENTAR_TEST_WEB ZENTAR_TEST_GAMESIM
fi

# The self-update's swap script once more under a Russian system's console code page (866),
# where the Cyrillic folders go into the script as they are instead of as short names; and the
# search reading a Cyrillic Steam folder from `reg`, which writes in that code page.
# Wine takes its code pages from the C library's locale, so the Russian one is compiled into the
# build folder (nothing system-wide changes).
echo "== windows swap script, code page 866 (wine, Russian locale)"
locale_ok=1
if [ ! -f build/locale/ru_RU.UTF-8/LC_CTYPE ]; then
  mkdir -p build/locale
  # localedef warns about the locale's own sources with status 1 and still writes it; anything
  # else, or no LC_CTYPE afterwards, is a failure.
  localedef -i ru_RU -f UTF-8 build/locale/ru_RU.UTF-8
  status=$?
  if [ "$status" -gt 1 ] || [ ! -f build/locale/ru_RU.UTF-8/LC_CTYPE ]; then
    echo "localedef could not compile the Russian locale (status $status)"
    rm -rf build/locale/ru_RU.UTF-8
    locale_ok=0
  fi
fi
if [ "$locale_ok" -eq 0 ] || ! results=$(win_path "$out/windows-ru.json"); then
  failed_suites+=(windows-ru)
else
  if ! LOCPATH="$PWD/build/locale" LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 ZENTAR_TEST_OEMCP=866 \
      wine build/win64/tests/zentar-tests.exe \
      --gtest_filter='SwapScriptWin.*:RealDrives.CyrillicSteamFolderThroughTheConsolesCodePage:ProcessWin.ConsoleTextIsReadInTheOemCodePage' \
      --gtest_output="json:$results" >"$out/windows-ru.log" 2>&1; then
    failed_suites+=(windows-ru)
  fi
  tail -n 3 "$out/windows-ru.log"
fi

# 3. The launcher's window under Wine and Xvfb, driven like a player, and the toolkit's window
# suites (scripts/window-tests.sh starts its own display, prefix and servers).
echo "== windows window (wine, xvfb)"
if ! scripts/window-tests.sh "$out"; then
  failed_suites+=(windows-window)
fi

# 4. The Windows programs are single files that import only Windows' own DLLs; and the check
# itself rejects a program that needs a DLL Windows does not have (zlib1.dll here). The shipped
# ones carry their icon, manifest and version information, their debug information aside.
echo "== windows import tables and resources"
if ! scripts/check-imports.sh build/win64/zentar.exe build/win64/zentar-cli.exe \
    build/win64/tests/zentar-tests.exe; then
  failed_suites+=(imports)
fi
if ! python3 scripts/check-resources.py "$(scripts/version.sh)" \
    build/win64/zentar.exe build/win64/zentar-cli.exe; then
  failed_suites+=(resources)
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
probe=""

# 5. Publishing: the cheap release checks, the key and signing scripts, check-config, and the
# signed self-update under Wine (scripts/release-tests.sh; the launcher with a throw-away key
# costs one small file and one link).
echo "== publishing (release checks, signing, check-config, signed self-update under wine)"
if ! scripts/release-tests.sh "$out"; then
  failed_suites+=(release)
fi

# 6. The presence service: zentar-presence behind Debian's nginx (started from deploy/ with its
# paths and ports substituted) and the game-server simulator, on loopback (tests/service).
echo "== presence service (zentar-presence, nginx, simulator)"
if ! python3 tests/service/run.py "$out/service.json" >"$out/service.log" 2>&1; then
  failed_suites+=(service)
fi
tail -n 3 "$out/service.log"

if [ ${#failed_suites[@]} -ne 0 ]; then
  echo "FAILED: ${failed_suites[*]}"
fi

# Totals over every suite.
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
passed = failed = 0
for name in ("linux", "linux-asan", "linux-tsan", "windows", "windows-ru", "windows-window",
             "windows-window-150", "windows-window-toolkit", "release", "release-update",
             "service"):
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
    # Name each failed test and the first line of its first failure here, at the end, where a
    # log cut to its last lines still shows them.
    for suite in r.get("testsuites", []):
        for t in suite.get("testsuite", []):
            problems = t.get("failures") or []
            if problems:
                first = (problems[0].get("failure") or "").strip().splitlines()
                print(f"  FAILED {suite.get('name')}.{t.get('name')}: {' '.join(first[:2])[:160]}")
    for t in r.get("failed", []):
        print(f"  FAILED {t.get('name')}: {t.get('message', '')[:160]}")
print(f"{passed} passed, {failed} failed")
PY

[ ${#failed_suites[@]} -eq 0 ]
