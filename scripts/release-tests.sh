#!/usr/bin/env bash
# The publishing suite of make test: what is cheap about the release (no build folder in the
# program, one build packed twice gives the same archive, the placeholder key refused), the
# publisher's key and signing scripts (the update signature, Authenticode with a throw-away
# certificate), zentar-cli check-config, and the signed self-update under Wine: the launcher built
# with a throw-away key (zentar-testkey: one small file compiled, one link) accepts a build signed
# with that key and refuses one signed with another.
#
# Usage: scripts/release-tests.sh [RESULTS_FOLDER]
# Writes release.json (the checks here) and release-update.json (the self-update under Wine) in
# gtest's report shape, with their logs beside them. Expects make build done.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/test-results}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/release.json" "$out/release-update.json"
cli=$root/build/linux/zentar-cli
web=$root/build/linux/tools/zentar-web

tmp=$(mktemp -d)
web_pid=""
cleanup() {
  [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null && wait "$web_pid" 2>/dev/null
  rm -rf "$tmp"
  true
}
trap cleanup EXIT

passed=0
failed=0
failures=()
# check NAME COMMAND...: one case; its output goes to the log, and to the screen when it fails.
check() {
  local name=$1 log=$tmp/case.log
  shift
  if ("$@") >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "[ OK ] $name"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "[FAIL] $name"
    sed 's/^/    /' "$log" | tail -n 40
  fi
}
fail() {
  echo "$*"
  return 1
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }

placeholder=$(sed -n 's/^set(ZENTAR_PLACEHOLDER_PUBKEY "\([0-9a-f]*\)")$/\1/p' CMakeLists.txt)
version=$(sed -n 's/^project(zentar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# --- the release script's refusals (they come before any build)

release_refuses_missing_settings_and_the_placeholder() {
  local rc
  ZENTAR_API_BASE= ZENTAR_UPDATE_PUBKEY= RELEASE_BUILD_DIR=$tmp/never scripts/release.sh \
    2>"$tmp/e1"
  rc=$?
  [ $rc -eq 2 ] || fail "no settings: exit $rc"
  has "$tmp/e1" "ZENTAR_UPDATE_PUBKEY=04" || return 1
  ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY="$placeholder" \
    RELEASE_BUILD_DIR=$tmp/never scripts/release.sh 2>"$tmp/e2"
  rc=$?
  [ $rc -eq 2 ] || fail "placeholder: exit $rc"
  has "$tmp/e2" "placeholder" || return 1
  [ ! -e "$tmp/never" ] || fail "a build folder was made before the refusal"
}
check "release refuses missing settings and the placeholder key" \
  release_refuses_missing_settings_and_the_placeholder

# The same refusal in CMake itself, for a release configured by hand (and a bad origin).
release_configure_refuses_the_placeholder() {
  local args=(-S "$root" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
    -DZENTAR_RELEASE=ON)
  if cmake "${args[@]}" -B "$tmp/cfg1" >"$tmp/c1" 2>&1; then fail "configured"; fi
  has "$tmp/c1" "placeholder" || return 1
  if cmake "${args[@]}" -B "$tmp/cfg2" -DZENTAR_UPDATE_PUBKEY="$(tr -d '\n' <tests/install/fixtures/sig/test_key.hex)" \
      -DZENTAR_API_BASE=HTTPS://cs16.example.ru/ >"$tmp/c2" 2>&1; then
    fail "configured with a bad origin"
  fi
  has "$tmp/c2" "ZENTAR_API_BASE must be an origin" || return 1
}
check "a release configured by hand refuses the placeholder key and a bad origin" \
  release_configure_refuses_the_placeholder

# --- the publisher's keys

mkdir -p "$tmp/keys"
release_key_makes_an_owner_only_pair() {
  pub=$(scripts/release-key.sh "$tmp/keys/update.pem" 2>"$tmp/k.err") || fail "release-key failed"
  [ "$(stat -c %a "$tmp/keys/update.pem")" = 600 ] ||
    fail "mode $(stat -c %a "$tmp/keys/update.pem")"
  [[ $pub =~ ^04[0-9a-f]{128}$ ]] || fail "public half: $pub"
  [ "$(scripts/release-key.sh --public "$tmp/keys/update.pem")" = "$pub" ] ||
    fail "--public gives another key"
  # The launcher's own parser takes it.
  printf 'x' >"$tmp/x"
  "$cli" verify "$tmp/x" tests/install/fixtures/sig/empty.sig "$pub" 2>"$tmp/v.err" &&
    fail "an unrelated signature verified"
  has "$tmp/v.err" "подпись" || return 1
  if scripts/release-key.sh "$tmp/keys/update.pem" 2>"$tmp/k2.err"; then
    fail "an existing key was overwritten"
  fi
  if scripts/release-key.sh "$root/build/never-here.pem" 2>"$tmp/k3.err"; then
    rm -f "$root/build/never-here.pem"
    fail "a key was made inside the working tree"
  fi
  has "$tmp/k3.err" "outside any repository" || return 1
  git check-ignore -q some/update.pem || fail ".pem files are not ignored by git"
}
check "release-key makes an owner-only key pair outside the repository" \
  release_key_makes_an_owner_only_pair
pub=$(scripts/release-key.sh --public "$tmp/keys/update.pem" 2>/dev/null || true)
scripts/release-key.sh "$tmp/keys/other.pem" >/dev/null 2>&1
other=$(scripts/release-key.sh --public "$tmp/keys/other.pem" 2>/dev/null || true)

# --- the launcher with the throw-away key

keyed=$root/build/win64/zentar-testkey.exe
build_keyed() {
  [ -n "$pub" ] || fail "no key"
  printf '// Written by scripts/release-tests.sh: a throw-away key.\n#include "install/self_update.h"\nconst char* const zentar::kUpdatePublicKey = "%s";\n' \
    "$pub" >build/win64/testkey/update_key.cpp
  local start=$SECONDS
  nice cmake --build build/win64 --target zentar-testkey || return 1
  echo "zentar-testkey built in $((SECONDS - start)) s"
  grep -qaF "$pub" "$keyed" || fail "the build does not carry the key"
  ! grep -qaF "$placeholder" "$keyed" || fail "the build still carries the placeholder"
  grep -qaF "$placeholder" build/win64/zentar.exe || fail "zentar.exe lost its own key"
}
check "the launcher builds with a throw-away key (one file and a link)" build_keyed
grep '^zentar-testkey built' "$tmp/case.log" 2>/dev/null

no_build_paths_in_the_programs() {
  python3 - "$root" build/win64/zentar.exe "$keyed" <<'PY' || return 1
import sys
root = sys.argv[1]
bad = []
for exe in sys.argv[2:]:
    data = open(exe, 'rb').read()
    for path in (root, root + '/build', root.replace('/', '\\')):
        for enc in ('utf-8', 'utf-16-le'):
            if path.encode(enc) in data:
                bad.append('%s holds %r (%s)' % (exe, path, enc))
print('\n'.join(bad) or 'no build path in ' + ', '.join(sys.argv[2:]))
sys.exit(1 if bad else 0)
PY
}
check "no source or build folder path in the programs" no_build_paths_in_the_programs

one_build_packed_twice_is_identical() {
  SOURCE_DATE_EPOCH=1700000000 scripts/release.sh --pack "$keyed" "$tmp/dist-a" || return 1
  SOURCE_DATE_EPOCH=1700000000 scripts/release.sh --pack "$keyed" "$tmp/a-second-dist-folder" ||
    return 1
  local zip=zentar-$version-win64.zip
  cmp "$tmp/dist-a/$zip" "$tmp/a-second-dist-folder/$zip" || return 1
  cmp "$tmp/dist-a/SHA256SUMS" "$tmp/a-second-dist-folder/SHA256SUMS" || return 1
  (cd "$tmp/dist-a" && sha256sum -c SHA256SUMS) || return 1
  python3 - "$tmp/dist-a/$zip" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = [i.filename for i in z.infolist()]
assert names == ['README.txt', 'zentar.exe'], names
for i in z.infolist():
    assert i.date_time == (2023, 11, 14, 22, 13, 20), (i.filename, i.date_time)
    assert i.external_attr == 0o100644 << 16 and i.create_system == 3, i.filename
    assert i.extra == b'' and i.comment == b'', i.filename
text = z.read('README.txt')
assert text.startswith(b'\xef\xbb\xbf') and b'\r\n' in text and b'\n' not in text.replace(b'\r\n', b''), 'README.txt: BOM and CRLF'
body = text.decode('utf-8-sig')
for needed in ('launcher_state.json', 'launcher.log', 'cs16://', 'Program Files'):
    assert needed in body, needed
assert z.read('zentar.exe')[:2] == b'MZ'
print('archive entries, times, modes and notes as expected')
PY
}
check "one build packed twice gives byte-identical archives and checksums" \
  one_build_packed_twice_is_identical

# --- signing

sign_release_signs_and_verifies() {
  mkdir -p "$tmp/builds/good" "$tmp/builds/other" "$tmp/builds/plain"
  # A newer build: the keyed program with bytes after its image (the loader ignores them), so it
  # runs like the old one but can be told from it.
  { cat "$keyed"; printf 'signed update test build\n'; } >"$tmp/builds/plain/zentar.exe"
  cp "$tmp/builds/plain/zentar.exe" "$tmp/builds/other/zentar.exe"
  ZENTAR_SIGN_KEY=$tmp/keys/update.pem ZENTAR_CLI=$cli \
    scripts/sign-release.sh "$tmp/builds/plain/zentar.exe" >"$tmp/s1" 2>&1 || { cat "$tmp/s1"; return 1; }
  has "$tmp/s1" "Authenticode skipped" || return 1
  [ "$(stat -c %s "$tmp/builds/plain/zentar.exe.sig")" = 64 ] || fail "signature size"
  "$cli" verify "$tmp/builds/plain/zentar.exe" "$tmp/builds/plain/zentar.exe.sig" "$pub" ||
    return 1
  if "$cli" verify "$tmp/builds/plain/zentar.exe" "$tmp/builds/plain/zentar.exe.sig" "$other" \
      2>/dev/null; then
    fail "verified with another key"
  fi
  ZENTAR_SIGN_KEY=$tmp/keys/other.pem ZENTAR_CLI=$cli \
    scripts/sign-release.sh "$tmp/builds/other/zentar.exe" >"$tmp/s2" 2>&1 || { cat "$tmp/s2"; return 1; }
  # Built with the first key, signed with the second: the script says so.
  has "$tmp/s2" "was not built with this key" || return 1
  if ZENTAR_SIGN_KEY=$tmp/keys/none.pem ZENTAR_CLI=$cli \
      scripts/sign-release.sh "$tmp/builds/plain/zentar.exe" 2>/dev/null; then
    fail "signed without a key"
  fi
}
check "sign-release writes the update signature and verifies it with zentar-cli" \
  sign_release_signs_and_verifies

authenticode_with_a_self_signed_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/keys/code.key" -out "$tmp/keys/code.crt" \
    -days 2 -subj "/CN=ZENTAR test publisher" -addext "extendedKeyUsage=codeSigning" \
    >/dev/null 2>&1 || fail "no certificate"
  cp "$tmp/builds/plain/zentar.exe" "$tmp/builds/good/zentar.exe"
  ZENTAR_SIGN_KEY=$tmp/keys/update.pem ZENTAR_CLI=$cli ZENTAR_CODESIGN_CERT=$tmp/keys/code.crt \
    ZENTAR_CODESIGN_KEY=$tmp/keys/code.key \
    scripts/sign-release.sh "$tmp/builds/good/zentar.exe" >"$tmp/a1" 2>&1 || { cat "$tmp/a1"; return 1; }
  has "$tmp/a1" "Authenticode signature added" || return 1
  osslsigncode verify -CAfile "$tmp/keys/code.crt" -in "$tmp/builds/good/zentar.exe" \
    >"$tmp/a2" 2>&1 || { cat "$tmp/a2"; return 1; }
  has "$tmp/a2" "ZENTAR test publisher" || return 1
  # The update signature is over the file as published, Authenticode included.
  "$cli" verify "$tmp/builds/good/zentar.exe" "$tmp/builds/good/zentar.exe.sig" "$pub" || return 1
  if osslsigncode verify -CAfile "$tmp/keys/code.crt" -in "$tmp/builds/plain/zentar.exe" \
      >/dev/null 2>&1; then
    fail "the unsigned build verified"
  fi
}
check "Authenticode with a throw-away certificate, read back by osslsigncode" \
  authenticode_with_a_self_signed_certificate

# --- zentar-cli check-config

check_config_files() {
  "$cli" check-config tools/demo/site/launcher/launcher.json || fail "the demo site fails"
  cat >"$tmp/bad.json" <<'EOF'
{"servers": [{"name": "A", "ip": "203.0.113.5"}, {"name": "B", "ip": "203.0.113.6:27015"}],
 "skins": [{"id": "a", "name": "A", "url": "packs/a.zip"},
           {"id": "a", "name": "B", "url": "HTTPS://cdn.example.ru/b.zip"}],
 "client": {"url": "/client/c.zip"},
 "launcher": {"url": "/launcher/zentar.exe"}}
EOF
  local rc
  "$cli" check-config "$tmp/bad.json" >"$tmp/b.out"
  rc=$?
  [ $rc -eq 1 ] || fail "exit $rc for errors"
  for path in servers[0].ip skins[0].url skins[1].id skins[1].url client.version; do
    has "$tmp/b.out" "ошибка $path:" || return 1
  done
  has "$tmp/b.out" "ошибок 5, предупреждений 0" || return 1
  printf '{"servers": [{"name": "A", "ip": "203.0.113.5:27015"}]}' >"$tmp/warn.json"
  "$cli" check-config "$tmp/warn.json" >"$tmp/w.out" || fail "warnings alone fail"
  has "$tmp/w.out" "предупреждение launcher:" || return 1
  printf '\xef\xbb\xbf{}' >"$tmp/bom.json"
  if "$cli" check-config "$tmp/bom.json" >"$tmp/bom.out"; then fail "BOM passes"; fi
  has "$tmp/bom.out" "BOM" || return 1
}
check "check-config: the demo site passes; a file's mistakes are listed with their paths" \
  check_config_files

# The web service runs from here (a case runs in a subshell, and the service must be stopped).
source scripts/servers.sh
mkdir -p "$tmp/site/launcher" "$tmp/site/covers"
start_server "$web" --site "$tmp/site"
web_pid=$server_pid
web_port=$server_port
check_config_fetched() {
  [ -n "$web_port" ] || fail "zentar-web did not start"
  local base=http://127.0.0.1:$web_port
  python3 - "$tmp/site/covers" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\x00' + b'\x40\x80\xc0' * 8 for _ in range(4))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 4, 8, 2, 0, 0, 0))
       + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
open(sys.argv[1] + '/good.png', 'wb').write(png)
open(sys.argv[1] + '/fake.png', 'wb').write(b'<html>not a picture</html>')
PY
  cat >"$tmp/site/launcher/launcher.json" <<EOF
{"servers": [{"name": "A", "ip": "127.0.0.1:27015"}],
 "skins": [{"id": "a", "name": "A", "url": "/packs/a.zip", "img": "$base/covers/good.png"},
           {"id": "b", "name": "B", "url": "/packs/b.zip", "img": "$base/covers/fake.png"},
           {"id": "c", "name": "C", "url": "/packs/c.zip", "img": "$base/covers/missing.png"}],
 "client": {"url": "/client/c.zip", "version": "1"},
 "launcher": {"url": "/launcher/zentar.exe", "version": "$version"}}
EOF
  local rc
  "$cli" check-config "$base/" >"$tmp/f.out"
  rc=$?
  cat "$tmp/f.out"
  [ $rc -eq 1 ] || fail "exit $rc"
  has "$tmp/f.out" "ошибка skins[1].img: обложка не JPEG и не PNG" || return 1
  has "$tmp/f.out" "ошибка skins[2].img: сервер ответил на запрос обложки кодом 404" || return 1
  ! grep -q "skins\[0\]" "$tmp/f.out" || fail "the good cover was reported"
  # The document's own address works too.
  "$cli" check-config "$base/launcher/launcher.json" >"$tmp/f2.out"
  [ $? -eq 1 ] || fail "by the document's address"
  has "$tmp/f2.out" "ошибок 2" || return 1
}
check "check-config fetches the document like the launcher and checks the covers" \
  check_config_fetched

python3 - "$out/release.json" "$passed" "$failed" "${failures[@]}" <<'PY'
import json, sys
n, f = int(sys.argv[2]), int(sys.argv[3])
json.dump({'tests': n + f, 'failures': f, 'errors': 0, 'disabled': 0,
           'failed': [{'name': name, 'message': ''} for name in sys.argv[4:]]},
          open(sys.argv[1], 'w'))
PY
status=0
[ $failed -eq 0 ] || status=1
echo "release checks: $passed passed, $failed failed"

# --- the signed self-update under Wine, through the window
if [ -f "$tmp/builds/good/zentar.exe.sig" ] && [ -f "$tmp/builds/other/zentar.exe.sig" ]; then
  (
    source scripts/window-env.sh || exit 1
    mkdir -p build/window-tests
    ZENTAR_KEYED_EXE=$keyed ZENTAR_SIGNED_BUILDS=$tmp/builds \
      python3 tests/window/run.py "$out/release-update.json" signed_update
  ) >"$out/release-update.log" 2>&1 || status=1
  grep -E '^(test_|Ran |OK|FAILED)' "$out/release-update.log"
else
  echo "signed self-update: no signed builds to offer (see the checks above)"
  status=1
fi
exit $status
