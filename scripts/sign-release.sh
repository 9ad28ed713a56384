#!/usr/bin/env bash
# Signs a launcher build for publishing, in the order the file is published:
#  1. Authenticode, when the project has a code-signing certificate (osslsigncode): Windows then
#     names the project as the publisher. It changes the file, so it comes first.
#  2. The update signature over the file as it now is: FILE.sig, the raw 64-byte ECDSA P-256 /
#     SHA-256 signature r||s that the launcher's self-update checks, made with the project's
#     update key (scripts/release-key.sh).
# Success is reported only after `zentar-cli verify` has accepted FILE.sig with that key's public
# half, the check the launcher itself makes.
#
# Usage: scripts/sign-release.sh zentar.exe
# Settings (environment):
#   ZENTAR_SIGN_KEY            update key (default ~/.zentar/update-key.pem)
#   ZENTAR_CODESIGN_CERT       code-signing certificate: PEM (with ZENTAR_CODESIGN_KEY) or .pfx/.p12
#   ZENTAR_CODESIGN_KEY        the certificate's private key (PEM), unless the certificate is .pfx
#   ZENTAR_CODESIGN_PASS       password of the .pfx or of the key, when they have one
#   ZENTAR_CODESIGN_TIMESTAMP  a timestamping server's address (off by default)
#   ZENTAR_CLI                 zentar-cli to verify with (default build/linux/zentar-cli)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "Использование: $0 zentar.exe" >&2
  exit 2
fi
exe=$1
key=${ZENTAR_SIGN_KEY:-$HOME/.zentar/update-key.pem}
cli=${ZENTAR_CLI:-$root/build/linux/zentar-cli}
if [ ! -r "$key" ]; then
  echo "sign-release: no update key at $key (make one with scripts/release-key.sh, or set" \
    "ZENTAR_SIGN_KEY)" >&2
  exit 1
fi
if [ ! -x "$cli" ]; then
  echo "sign-release: $cli is not built (make build-linux), or set ZENTAR_CLI" >&2
  exit 1
fi
pub=$("$root/scripts/release-key.sh" --public "$key")

# 1. Authenticode.
cert=${ZENTAR_CODESIGN_CERT:-}
if [ -n "$cert" ]; then
  args=(sign -h sha256 -n "ЗЕНТАР" -in "$exe" -out "$exe.authenticode")
  case "$cert" in
    *.pfx | *.p12) args+=(-pkcs12 "$cert") ;;
    *)
      if [ -z "${ZENTAR_CODESIGN_KEY:-}" ]; then
        echo "sign-release: ZENTAR_CODESIGN_CERT is a PEM certificate; give its private key as" \
          "ZENTAR_CODESIGN_KEY" >&2
        exit 1
      fi
      args+=(-certs "$cert" -key "$ZENTAR_CODESIGN_KEY")
      ;;
  esac
  [ -n "${ZENTAR_CODESIGN_PASS:-}" ] && args+=(-pass "$ZENTAR_CODESIGN_PASS")
  [ -n "${ZENTAR_CODESIGN_TIMESTAMP:-}" ] && args+=(-ts "$ZENTAR_CODESIGN_TIMESTAMP")
  rm -f "$exe.authenticode"
  if ! osslsigncode "${args[@]}" >"$exe.authenticode.log" 2>&1; then
    cat "$exe.authenticode.log" >&2
    rm -f "$exe.authenticode" "$exe.authenticode.log"
    echo "sign-release: Authenticode signing failed; $exe is unchanged" >&2
    exit 1
  fi
  rm -f "$exe.authenticode.log"
  mv -f "$exe.authenticode" "$exe"
  echo "sign-release: Authenticode signature added ($cert)"
else
  echo "sign-release: no code-signing certificate (ZENTAR_CODESIGN_CERT): Authenticode skipped," \
    "Windows will name no publisher"
fi

# 2. The update signature, converted from OpenSSL's DER form to r||s.
der=$(mktemp)
trap 'rm -f "$der"' EXIT
openssl dgst -sha256 -sign "$key" -out "$der" "$exe"
python3 - "$der" "$exe.sig" <<'PY'
import sys

der = open(sys.argv[1], 'rb').read()


def length(b, i):
    n = b[i]
    if n < 0x80:
        return n, i + 1
    k = n & 0x7f
    return int.from_bytes(b[i + 1:i + 1 + k], 'big'), i + 1 + k


assert der[0] == 0x30, 'not a DER sequence'
_, i = length(der, 1)
out = b''
for _ in range(2):
    assert der[i] == 0x02, 'not a DER integer'
    n, i = length(der, i + 1)
    v = int.from_bytes(der[i:i + n], 'big')
    i += n
    out += v.to_bytes(32, 'big')
open(sys.argv[2], 'wb').write(out)
PY

if ! "$cli" verify "$exe" "$exe.sig" "$pub" >/dev/null; then
  rm -f "$exe.sig"
  echo "sign-release: the signature did not verify; nothing is left to publish" >&2
  exit 1
fi
# The build should carry the same key, or the next update would need the other one's private half.
if ! grep -qa "$pub" "$exe"; then
  echo "sign-release: note: $exe was not built with this key's public half; launchers that" \
    "install it will accept only builds signed with the key it carries"
fi
echo "sign-release: $exe.sig verified with the public key $pub"
