#!/usr/bin/env bash
# Signs a launcher build for the update channel: FILE.sig, the raw 64-byte ECDSA P-256 / SHA-256
# signature r||s that the launcher's self-update checks, made with the project's update key
# (scripts/release-key.sh) over the file as it is published. The file itself is not changed:
# make release has already signed it with Authenticode (when given a certificate) before packing,
# so the players' archive and the update channel carry the same bytes.
# Success is reported only after `zentar-cli verify` has accepted FILE.sig with that key's public
# half, the check the launcher itself makes, and only when the program carries that same public
# half: a launcher installs only builds signed with the key it was built with, so a build carrying
# another key would be the last update any installed launcher takes from this key. --new-key
# says that this build starts a new key on purpose (see the README).
#
# Usage: scripts/sign-release.sh [--new-key] zentar.exe
# Settings (environment):
#   ZENTAR_SIGN_KEY            update key (default ~/.zentar/update-key.pem)
#   ZENTAR_CLI                 zentar-cli to verify with (default build/linux/zentar-cli)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

new_key=0
if [ "${1:-}" = "--new-key" ]; then
  new_key=1
  shift
fi
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "Использование: $0 [--new-key] zentar.exe" >&2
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

# The key the program carries: installed launchers check its next update with it.
if ! grep -qaF "$pub" "$exe"; then
  if [ "$new_key" = 1 ]; then
    echo "sign-release: $exe carries another update key than $key (--new-key): launchers that" \
      "install it accept only builds signed with the key it carries from then on"
  else
    echo "sign-release: $exe was not built with this key's public half ($pub):" \
      "installed launchers that take it would refuse every build signed with $key. Build it with" \
      "ZENTAR_UPDATE_PUBKEY=$pub, sign with the key it was built with, or give --new-key if" \
      "this build starts a new key on purpose" >&2
    exit 1
  fi
fi
if ! python3 - "$exe" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', d, 0x3C)[0]
opt = pe + 24
dirs = opt + (112 if struct.unpack_from('<H', d, opt)[0] == 0x20B else 96)
sys.exit(0 if struct.unpack_from('<II', d, dirs + 4 * 8)[1] else 1)
PY
then
  echo "sign-release: note: $exe carries no Authenticode signature (make release adds it when" \
    "given a code-signing certificate): Windows will name no publisher"
fi

# The update signature, converted from OpenSSL's DER form to r||s.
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
echo "sign-release: $exe.sig verified with the public key $pub"
