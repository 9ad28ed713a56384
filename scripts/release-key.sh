#!/usr/bin/env bash
# Makes the project's update key pair: an ECDSA P-256 private key in a file that only its owner
# can read, kept out of the repository, and prints the public half in the form the build setting
# ZENTAR_UPDATE_PUBKEY takes (130 hex digits of the point 04||X||Y).
#
# Usage: scripts/release-key.sh [KEY_FILE]       (default ~/.zentar/update-key.pem)
#        scripts/release-key.sh --public KEY_FILE (prints the public half of an existing key)
# Keep the private key file safe and backed up: whoever holds it can publish launcher builds that
# every player's launcher installs, and without it no launcher out there can be updated again.
set -euo pipefail
umask 077

public_hex() {
  # The DER form of the public key ends with the 65 bytes of the uncompressed point.
  openssl ec -in "$1" -pubout -outform DER -conv_form uncompressed 2>/dev/null |
    tail -c 65 | od -An -v -tx1 | tr -d ' \n'
}

if [ "${1:-}" = "--public" ]; then
  [ $# -eq 2 ] || { echo "Использование: $0 --public ФАЙЛ_КЛЮЧА" >&2; exit 2; }
  hex=$(public_hex "$2")
  [ ${#hex} -eq 130 ] || { echo "release-key: $2 is not a P-256 private key" >&2; exit 1; }
  echo "$hex"
  exit 0
fi

key=${1:-$HOME/.zentar/update-key.pem}
if [ -e "$key" ]; then
  echo "release-key: $key already exists; it is not overwritten (its public half:" \
    "$0 --public $key)" >&2
  exit 1
fi
dir=$(dirname "$key")
# Never inside a git working tree: one careless commit would publish the key. Asked of the
# nearest folder that exists, so that a refused path leaves no new folder behind.
probe=$dir
while [ ! -d "$probe" ]; do probe=$(dirname "$probe"); done
if top=$(git -C "$probe" rev-parse --show-toplevel 2>/dev/null); then
  echo "release-key: $dir is inside the git working tree $top; keep the private key outside" \
    "any repository" >&2
  exit 1
fi
mkdir -p "$dir"

openssl ecparam -name prime256v1 -genkey -noout -out "$key"
chmod 600 "$key"
hex=$(public_hex "$key")
echo "Закрытый ключ: $key (только для владельца; храните его вне репозитория и сделайте копию)" >&2
echo "Открытый ключ для сборки (ZENTAR_UPDATE_PUBKEY):" >&2
echo "$hex"
