#!/usr/bin/env bash
# The publishing suite of make test: what is cheap about the release (no build folder in the
# program, one build packed twice gives the same archive, the placeholder key refused), the
# publisher's key and signing scripts (the update signature, Authenticode with a throw-away
# certificate), zentar-cli check-config, and the signed self-update under Wine: the launcher built
# with a throw-away key (zentar-testkey: one small file compiled, one link) accepts a build signed
# with that key and refuses one signed with another. The README's administrator section is
# followed command by command (its first command makes the key the other cases sign with), with
# a timestamp from a loopback server (tools/tsa/tsa.py).
#
# Usage: scripts/release-tests.sh [RESULTS_FOLDER]
# Writes release.json (the checks here) and release-update.json (the self-update under Wine) in
# gtest's report shape, with their logs beside them. Expects make build done.
# ZENTAR_BUILD_LOCK=FILE: the builds here wait for flock on FILE (when others build in the same
# folders at the same time).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/test-results}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/release.json" "$out/release-update.json"
cli=$root/build/linux/zentar-cli
# locked COMMAND...: a build, under the shared lock when one is named.
locked() {
  if [ -n "${ZENTAR_BUILD_LOCK:-}" ]; then flock "$ZENTAR_BUILD_LOCK" "$@"; else "$@"; fi
}
web=$root/build/linux/tools/zentar-web

tmp=$(mktemp -d)
web_pid=""
walk_pid=""
tsa_pid=""
cleanup() {
  local p
  for p in "$web_pid" "$walk_pid" "$tsa_pid"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
  rm -rf "$tmp"
  true
}
trap cleanup EXIT

passed=0
failed=0
failures=()
# check NAME COMMAND...: one case; its output goes to the log, and to the screen when it fails.
# Each case's time is shown for the record (nothing is decided by it).
check() {
  local name=$1 log=$tmp/case.log start=$SECONDS
  shift
  if ("$@") >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "[ OK ] $name ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "[FAIL] $name ($((SECONDS - start)) s)"
    sed 's/^/    /' "$log" | tail -n 40
  fi
}
fail() {
  echo "$*"
  return 1
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }

placeholder=$(sed -n 's/^set(ZENTAR_PLACEHOLDER_PUBKEY "\([0-9a-f]*\)")$/\1/p' CMakeLists.txt)
version=$(scripts/version.sh)

# --- the release script's refusals (they come before any build)

release_refuses_bad_settings_before_building() {
  local upper rc c
  upper=$(printf '%s' "$placeholder" | tr a-f A-F)
  printf 'x' >"$tmp/not-a-key.pem"
  # settings (environment assignments) | what the refusal says
  local cases=(
    "ZENTAR_API_BASE= ZENTAR_UPDATE_PUBKEY=|ZENTAR_UPDATE_PUBKEY=04"
    "ZENTAR_UPDATE_PUBKEY=$placeholder|placeholder"
    "ZENTAR_UPDATE_PUBKEY=$upper|placeholder"
    "ZENTAR_CODESIGN_CERT=$tmp/not-a-key.pem ZENTAR_CODESIGN_KEY=$tmp/not-a-key.pem|timestamp server"
    "ZENTAR_CODESIGN_CERT=$tmp/not-a-key.pem|ZENTAR_CODESIGN_KEY"
    "ZENTAR_CODESIGN_CERT=$tmp/none.pfx ZENTAR_CODESIGN_TIMESTAMP=http://127.0.0.1:9|no readable file"
  )
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the settings are words on purpose
    # A program that is not there: a refusal missed fails at once instead of building.
    env ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY="$pub" ${c%%|*} \
      RELEASE_BUILD_DIR="$tmp/never" RELEASE_PROGRAM="$tmp/none.exe" RELEASE_NO_CLI=1 \
      scripts/release.sh >"$tmp/r.out" 2>&1
    rc=$?
    [ $rc -eq 2 ] || fail "${c%%|*}: exit $rc"
    has "$tmp/r.out" "${c#*|}" || return 1
    [ ! -e "$tmp/never" ] || fail "${c%%|*}: a build folder was made before the refusal"
  done
}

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
  if cmake "${args[@]}" -B "$tmp/cfg3" -DZENTAR_UPDATE_PUBKEY="$(printf '%s' "$placeholder" | tr a-f A-F)" \
      >"$tmp/c3" 2>&1; then
    fail "configured with the placeholder in upper case"
  fi
  has "$tmp/c3" "placeholder" || return 1
}
check "a release configured by hand refuses the placeholder key and a bad origin" \
  release_configure_refuses_the_placeholder

# --- the README's administrator section

# Its commands as written there (continuation lines joined, comments dropped), one a line, and its
# launcher.json example. The walk-through below runs them in order; the first one makes the
# update key every later case signs with.
mkdir -p "$tmp/readme" "$tmp/home"
python3 - README.md "$tmp/readme" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
start = text.index("\n## For the project's administrator")
section = text[start:text.index('\n## ', start + 1)]
commands = []
for block in re.findall(r'```sh\n(.*?)```', section, re.S):
    for line in re.sub(r'\\\n\s*', ' ', block).splitlines():
        line = re.sub(r'\s+#.*$', '', line).strip()
        if line:
            commands.append(line)
examples = re.findall(r'```json\n(.*?)```', section, re.S)
open(sys.argv[2] + '/commands', 'w', encoding='utf-8').write('\n'.join(commands) + '\n')
open(sys.argv[2] + '/launcher.json', 'w', encoding='utf-8').write(examples[0] if examples else '')
PY

# The administrator's home: the key, the certificate, as the README places them.
update_key=$tmp/home/.zentar/update-key.pem
readme_first_command_makes_the_update_key() {
  local first
  first=$(head -n 1 "$tmp/readme/commands")
  [ "$first" = scripts/release-key.sh ] || fail "the README begins with: $first"
  HOME=$tmp/home bash -c "$first" >"$tmp/k0.out" || return 1
  [ "$(stat -c %a "$update_key")" = 600 ] || fail "mode $(stat -c %a "$update_key")"
  [ "$(tail -n 1 "$tmp/k0.out")" = "$(scripts/release-key.sh --public "$update_key")" ] ||
    fail "it printed another public half: $(cat "$tmp/k0.out")"
}
check "the README's first command makes the update key in ~/.zentar" \
  readme_first_command_makes_the_update_key

# --- the publisher's keys

mkdir -p "$tmp/keys"
release_key_makes_an_owner_only_pair() {
  local made
  made=$(scripts/release-key.sh "$tmp/keys/made.pem" 2>"$tmp/k.err") || fail "release-key failed"
  [ "$(stat -c %a "$tmp/keys/made.pem")" = 600 ] ||
    fail "mode $(stat -c %a "$tmp/keys/made.pem")"
  [[ $made =~ ^04[0-9a-f]{128}$ ]] || fail "public half: $made"
  [ "$(scripts/release-key.sh --public "$tmp/keys/made.pem")" = "$made" ] ||
    fail "--public gives another key"
  # The launcher's own parser takes it.
  printf 'x' >"$tmp/x"
  "$cli" verify "$tmp/x" tests/install/fixtures/sig/empty.sig "$made" 2>"$tmp/v.err" &&
    fail "an unrelated signature verified"
  has "$tmp/v.err" "подпись" || return 1
  if scripts/release-key.sh "$tmp/keys/made.pem" 2>"$tmp/k2.err"; then
    fail "an existing key was overwritten"
  fi
  if scripts/release-key.sh "$root/build/never-here.pem" 2>"$tmp/k3.err"; then
    rm -f "$root/build/never-here.pem"
    fail "a key was made inside the working tree"
  fi
  has "$tmp/k3.err" "outside any repository" || return 1
  # Refused in a folder yet to be made: none is left behind.
  if scripts/release-key.sh "$root/keys/update.pem" 2>"$tmp/k4.err"; then
    rm -rf "$root/keys"
    fail "a key was made inside the working tree"
  fi
  [ ! -e "$root/keys" ] || { rmdir "$root/keys"; fail "the refusal left keys/ behind"; }
  for ignored in some/update.pem dist/1.0.0/zentar.exe publish/zentar.exe; do
    git check-ignore -q "$ignored" || fail "$ignored is not ignored by git"
  done
}
check "release-key makes an owner-only key pair outside the repository" \
  release_key_makes_an_owner_only_pair
pub=$(scripts/release-key.sh --public "$update_key" 2>/dev/null || true)
scripts/release-key.sh "$tmp/keys/other.pem" >/dev/null 2>&1
other=$(scripts/release-key.sh --public "$tmp/keys/other.pem" 2>/dev/null || true)
check "release refuses bad settings before building: none, the placeholder key in either case, a certificate without a timestamp or key" \
  release_refuses_bad_settings_before_building

# --- the launcher with the throw-away key

keyed=$root/build/win64/zentar-testkey.exe
build_keyed() {
  [ -n "$pub" ] || fail "no key"
  printf '// Written by scripts/release-tests.sh: a throw-away key.\n#include "install/self_update.h"\nconst char* const zentar::kUpdatePublicKey = "%s";\n' \
    "$pub" >build/win64/testkey/update_key.cpp
  local start=$SECONDS
  locked nice cmake --build build/win64 --target zentar-testkey || return 1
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
  [ "$(cut -d' ' -f3 "$tmp/dist-a/SHA256SUMS" | tr '\n' ' ')" = "$zip zentar.exe " ] ||
    fail "SHA256SUMS lists: $(cat "$tmp/dist-a/SHA256SUMS")"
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

# --- one version number

# The version raised in a copy-on-write copy of the tree (an overlay over the working tree in a
# namespace of its own, so the build folders come along and only what the number reaches is
# rebuilt): the code, --version, the Windows resources and manifest, the archive's name and the
# tests that read the version all follow the one line, and nothing reaches the real tree. The
# overlay is mounted with `userxattr`: in a user namespace it can keep its marks (of a folder
# CMake removes and makes again) only in user attributes.
version_bump_in_a_scratch_copy() {
  local s=$tmp/scratch
  mkdir -p "$s/upper" "$s/work"
  cat >"$s/bump.sh" <<'SH'
set -eo pipefail
sed -i 's/^project(zentar VERSION [0-9.]*/project(zentar VERSION 9.8.7/' CMakeLists.txt
[ "$(scripts/version.sh)" = 9.8.7 ]
$2 cmake --build build/linux --target zentar-cli zentar-tests | tail -n 3
$2 cmake --build build/win64 --target zentar | tail -n 3
out=$(build/linux/zentar-cli --version)
[ "$out" = "ЗЕНТАР 9.8.7" ] || { echo "--version: $out"; exit 1; }
build/linux/tests/zentar-tests --gtest_brief=1 --gtest_filter='Startup.SpineReadsProfileLinkAndOverride:Startup.ANewerLauncherVersionIsToldAfterStartUp:Config.EveryRequestOfTheLauncherCarriesItsUserAgent:Painters.BottomBar'
python3 scripts/check-resources.py 9.8.7 build/win64/zentar.exe
SOURCE_DATE_EPOCH=1700000000 scripts/release.sh --pack build/win64/zentar.exe "$1"
ls "$1/zentar-9.8.7-win64.zip"
SH
  unshare -rm bash -c 'mount -t overlay overlay -o "userxattr,lowerdir=$1,upperdir=$2,workdir=$3" "$1" &&
    cd "$1" && bash "$4" "$5" "$6"' _ "$root" "$s/upper" "$s/work" "$s/bump.sh" "$s/dist" \
    "${ZENTAR_BUILD_LOCK:+flock $ZENTAR_BUILD_LOCK}"
  local rc=$?
  # The overlay leaves its work folder without permissions.
  chmod -R u+rwx "$s" 2>/dev/null
  rm -rf "$s"
  [ $rc -eq 0 ] || return 1
  [ "$(scripts/version.sh)" = "$version" ] || fail "the bump reached the real tree"
}
check "a version bump in a scratch copy: --version, resources, manifest, the archive's name and the version tests follow" \
  version_bump_in_a_scratch_copy

# --- signing

# The release with a throw-away code-signing certificate, from the keyed build (instead of a
# build of its own): the program is signed before it is packed, so the archive's program, the
# update channel's file and what SHA256SUMS lists are the same signed bytes; the update signature
# is made over them. Without a certificate the release says it is unsigned.
release_signs_the_program_before_packing() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/keys/code.key" -out "$tmp/keys/code.crt" \
    -days 2 -subj "/CN=ZENTAR test publisher" -addext "extendedKeyUsage=codeSigning" \
    >/dev/null 2>&1 || fail "no certificate"
  local settings=(ZENTAR_API_BASE=https://cs16.example.ru ZENTAR_UPDATE_PUBKEY="$pub"
    RELEASE_PROGRAM="$keyed" RELEASE_NO_CLI=1 RELEASE_BUILD_DIR="$tmp/rb")
  env "${settings[@]}" RELEASE_DIST_DIR="$tmp/plain" scripts/release.sh >"$tmp/u.out" 2>&1 ||
    { cat "$tmp/u.out"; return 1; }
  has "$tmp/u.out" "the program is UNSIGNED" || return 1
  env "${settings[@]}" RELEASE_DIST_DIR="$tmp/dist" ZENTAR_CODESIGN_CERT="$tmp/keys/code.crt" \
    ZENTAR_CODESIGN_KEY="$tmp/keys/code.key" ZENTAR_CODESIGN_TEST=1 \
    scripts/release.sh >"$tmp/s.out" 2>&1 || { cat "$tmp/s.out"; return 1; }
  cat "$tmp/s.out"
  has "$tmp/s.out" "a TEST signature without a timestamp" || return 1
  local d=$tmp/dist/$version
  [ "$(cd "$d" && ls | tr '\n' ' ')" = "SHA256SUMS zentar-$version-win64.zip zentar.exe zentar.exe.debug " ] ||
    fail "dist/$version holds: $(ls "$d")"
  (cd "$d" && sha256sum -c SHA256SUMS) || return 1
  unzip -p "$d/zentar-$version-win64.zip" zentar.exe >"$tmp/from-zip.exe"
  cmp "$tmp/from-zip.exe" "$d/zentar.exe" || fail "the archive's program is not the channel's file"
  osslsigncode verify -CAfile "$tmp/keys/code.crt" -in "$tmp/from-zip.exe" >"$tmp/v.out" 2>&1 ||
    { cat "$tmp/v.out"; return 1; }
  has "$tmp/v.out" "ZENTAR test publisher" || return 1
  if osslsigncode verify -CAfile "$tmp/keys/code.crt" -in "$tmp/plain/$version/zentar.exe" \
      >/dev/null 2>&1; then
    fail "the unsigned release's program verified"
  fi
  # The update channel's signature, over the same bytes; the file itself is left as it is.
  ZENTAR_SIGN_KEY=$update_key ZENTAR_CLI=$cli scripts/sign-release.sh "$d/zentar.exe" \
    >"$tmp/g.out" 2>&1 || { cat "$tmp/g.out"; return 1; }
  ! grep -q "no Authenticode signature" "$tmp/g.out" || fail "the signed program was called unsigned"
  cmp "$tmp/from-zip.exe" "$d/zentar.exe" || fail "sign-release changed the program"
  [ "$(stat -c %s "$d/zentar.exe.sig")" = 64 ] || fail "signature size"
  "$cli" verify "$d/zentar.exe" "$d/zentar.exe.sig" "$pub" || return 1
  if "$cli" verify "$d/zentar.exe" "$d/zentar.exe.sig" "$other" 2>/dev/null; then
    fail "verified with another key"
  fi
  mkdir -p "$tmp/builds/good"
  cp "$d/zentar.exe" "$d/zentar.exe.sig" "$tmp/builds/good/"
}
check "a release with a throw-away certificate: the archive's program verifies and is the update channel's signed file" \
  release_signs_the_program_before_packing

# Signing with a key other than the one the program carries makes an update no installed
# launcher takes: refused, unless --new-key says the build starts a new key on purpose.
sign_release_refuses_another_key() {
  mkdir -p "$tmp/builds/other"
  # A newer build: the keyed program with bytes after its image (the loader ignores them).
  { cat "$keyed"; printf 'signed update test build\n'; } >"$tmp/builds/other/zentar.exe"
  if ZENTAR_SIGN_KEY=$tmp/keys/other.pem ZENTAR_CLI=$cli \
      scripts/sign-release.sh "$tmp/builds/other/zentar.exe" >"$tmp/o1" 2>&1; then
    fail "signed with a key the program does not carry"
  fi
  has "$tmp/o1" "was not built with this key's public half" || return 1
  [ ! -e "$tmp/builds/other/zentar.exe.sig" ] || fail "a signature was left"
  ZENTAR_SIGN_KEY=$tmp/keys/other.pem ZENTAR_CLI=$cli \
    scripts/sign-release.sh --new-key "$tmp/builds/other/zentar.exe" >"$tmp/o2" 2>&1 ||
    { cat "$tmp/o2"; return 1; }
  has "$tmp/o2" "carries another update key" || return 1
  has "$tmp/o2" "carries no Authenticode signature" || return 1
  "$cli" verify "$tmp/builds/other/zentar.exe" "$tmp/builds/other/zentar.exe.sig" "$other" ||
    return 1
  if ZENTAR_SIGN_KEY=$tmp/keys/none.pem ZENTAR_CLI=$cli \
      scripts/sign-release.sh "$tmp/builds/other/zentar.exe" 2>/dev/null; then
    fail "signed without a key"
  fi
}
check "sign-release refuses a key the program does not carry, and takes it with --new-key" \
  sign_release_refuses_another_key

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
  printf '{"servers": [{"name": "A", "ip": "203.0.113.5:27015", "main": true},
    {"name": "B", "ip": "203.0.113.6:27015", "main": true}]}' >"$tmp/mains.json"
  "$cli" check-config "$tmp/mains.json" >"$tmp/m.out" || fail "two main servers are an error"
  has "$tmp/m.out" "предупреждение servers[1].main: второй главный сервер (первый — servers[0].main)" ||
    return 1
  printf '\xef\xbb\xbf{}' >"$tmp/bom.json"
  if "$cli" check-config "$tmp/bom.json" >"$tmp/bom.out"; then fail "BOM passes"; fi
  has "$tmp/bom.out" "BOM" || return 1
}
check "check-config: the demo site passes; a file's mistakes are listed with their paths; two main servers warned" \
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

# Every command of the README's administrator section, copied from it, in a copy-on-write copy of
# the tree (as in the version bump above) with the administrator's home in $tmp/home: the
# release with a .pfx certificate and a timestamp server, check-config on the README's
# launcher.json as a file and fetched, and the update signature. The example origin and the
# vendor's timestamp server become loopback ones (zentar-web serving the README's launcher.json,
# tools/tsa/tsa.py answering with `openssl ts`); `make release` packs the keyed build instead of
# building its own (RELEASE_PROGRAM), which carries the key the first command made.
mkdir -p "$tmp/walksite/launcher" "$tmp/walksite/covers"
start_server "$web" --site "$tmp/walksite"
walk_pid=$server_pid
walk_port=$server_port
start_server python3 tools/tsa/tsa.py "$tmp/tsa"
tsa_pid=$server_pid
tsa_port=$server_port
readme_walkthrough() {
  [ -n "$walk_port" ] || fail "zentar-web did not start"
  [ -n "$tsa_port" ] || fail "the timestamp server did not start"
  [ -f "$tmp/keys/code.crt" ] || fail "no code-signing certificate (see the release case)"
  local origin=http://127.0.0.1:$walk_port tsa=http://127.0.0.1:$tsa_port s=$tmp/walk
  mkdir -p "$s/upper" "$s/work"
  sed -e "s#https://cs16.example.ru#$origin#g" -e "s#http://timestamp.sectigo.com#$tsa#g" \
    "$tmp/readme/commands" | tail -n +2 >"$s/commands"
  cat "$s/commands"
  grep -q "^make release .*ZENTAR_CODESIGN_TIMESTAMP=$tsa" "$s/commands" ||
    fail "the README's release names no timestamp server"
  grep -q "^scripts/sign-release.sh " "$s/commands" || fail "the README signs no update"
  # The administrator's certificate: a .pfx with the README's password; launcher.json, the
  # README's example, written beside the tree and on the site.
  openssl pkcs12 -export -inkey "$tmp/keys/code.key" -in "$tmp/keys/code.crt" \
    -passout "pass:пароль-сертификата" -out "$tmp/home/.zentar/codesign.pfx" || fail "no .pfx"
  sed "s#https://cs16.example.ru#$origin#g" "$tmp/readme/launcher.json" >"$s/upper/launcher.json"
  cp "$s/upper/launcher.json" "$tmp/walksite/launcher/launcher.json"
  cp "$tmp/site/covers/good.png" "$tmp/walksite/covers/winter.png"
  cat >"$s/walk.sh" <<'SH'
while IFS= read -r line; do
  echo "\$ $line"
  bash -euo pipefail -c "$line" </dev/null || { echo "failed: $line"; exit 1; }
done <"$1"
SH
  HOME=$tmp/home RELEASE_PROGRAM=$keyed RELEASE_NO_CLI=1 \
    unshare -rm bash -c 'mount -t overlay overlay -o "userxattr,lowerdir=$1,upperdir=$2,workdir=$3" "$1" &&
      cd "$1" && bash "$4" "$5"' _ "$root" "$s/upper" "$s/work" "$s/walk.sh" "$s/commands"
  local rc=$?
  chmod -R u+rwx "$s" 2>/dev/null
  [ $rc -eq 0 ] || return 1
  local d=$s/upper/dist/$version
  [ "$(cd "$d" && ls | tr '\n' ' ')" = "SHA256SUMS zentar-$version-win64.zip zentar.exe zentar.exe.debug zentar.exe.sig " ] ||
    fail "dist/$version holds: $(ls "$d")"
  (cd "$d" && sha256sum -c SHA256SUMS) || return 1
  unzip -p "$d/zentar-$version-win64.zip" zentar.exe >"$s/from-zip.exe"
  cmp "$s/from-zip.exe" "$d/zentar.exe" || fail "the archive's program is not the channel's file"
  # Signed by the certificate and timestamped by the server: valid after the certificate expires.
  osslsigncode verify -CAfile "$tmp/keys/code.crt" -TSA-CAfile "$tmp/tsa/tsa.crt" \
    -in "$s/from-zip.exe" >"$s/v.out" 2>&1 || { cat "$s/v.out"; return 1; }
  has "$s/v.out" "Subject: /CN=ZENTAR test publisher" || return 1
  has "$s/v.out" "Subject: /CN=ZENTAR test TSA" || return 1
  has "$s/v.out" "Timestamp Server Signature verification: ok" || return 1
  "$cli" verify "$d/zentar.exe" "$d/zentar.exe.sig" "$pub" || return 1
  [ ! -e "$root/launcher.json" ] && [ ! -e "$root/dist/$version/zentar.exe.sig" ] ||
    fail "the walk-through reached the real tree"
}
check "the README's administrator section, command by command: a signed, timestamped release, its launcher.json checked, the update signed" \
  readme_walkthrough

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
