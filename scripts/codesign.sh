# Authenticode for the release, sourced by scripts/release.sh (and release-check.sh): the
# settings are read and checked before anything is built, and the stripped program is signed
# before it is packed, so that the archive, its checksums and the update channel's file are the
# same signed bytes.
#
# Settings (environment):
#   ZENTAR_CODESIGN_CERT       code-signing certificate: a .pfx/.p12, or a PEM with
#                              ZENTAR_CODESIGN_KEY (its private key)
#   ZENTAR_CODESIGN_PASS       password of the .pfx or of the key, when they have one
#   ZENTAR_CODESIGN_TIMESTAMP  address of an RFC 3161 timestamping server (the certificate
#                              vendor's); required with a certificate: without a timestamp the
#                              signature stops validating once the certificate expires
#   ZENTAR_CODESIGN_TEST=1     a test signature (a throw-away certificate): no timestamp needed

# codesign_settings: checks the settings; prints what the release will do. Exit status 2 (with
# the reason on stderr) when they cannot give a valid signature.
codesign_settings() {
  codesign_cert=${ZENTAR_CODESIGN_CERT:-}
  if [ -z "$codesign_cert" ]; then
    echo "release: no code-signing certificate (ZENTAR_CODESIGN_CERT): the program is NOT signed," \
      "Windows will show \"Unknown publisher\" and Smart App Control blocks it"
    return 0
  fi
  if [ ! -r "$codesign_cert" ]; then
    echo "release: ZENTAR_CODESIGN_CERT: no readable file $codesign_cert" >&2
    return 2
  fi
  case "$codesign_cert" in
    *.pfx | *.p12) ;;
    *)
      if [ -z "${ZENTAR_CODESIGN_KEY:-}" ] || [ ! -r "${ZENTAR_CODESIGN_KEY:-}" ]; then
        echo "release: ZENTAR_CODESIGN_CERT is a PEM certificate; give its private key file as" \
          "ZENTAR_CODESIGN_KEY" >&2
        return 2
      fi
      ;;
  esac
  if [ -z "${ZENTAR_CODESIGN_TIMESTAMP:-}" ] && [ "${ZENTAR_CODESIGN_TEST:-}" != 1 ]; then
    echo "release: signing needs a timestamp server (ZENTAR_CODESIGN_TIMESTAMP, your certificate" \
      "vendor's): without a timestamp the signature, and every build signed with it, stops" \
      "validating when the certificate expires. For a test signature give ZENTAR_CODESIGN_TEST=1." >&2
    return 2
  fi
  if [ -n "${ZENTAR_CODESIGN_TIMESTAMP:-}" ]; then
    echo "release: Authenticode with $codesign_cert, timestamped by $ZENTAR_CODESIGN_TIMESTAMP"
  else
    echo "release: Authenticode with $codesign_cert, a TEST signature without a timestamp" \
      "(ZENTAR_CODESIGN_TEST=1): not for players"
  fi
}

# codesign_sign IN OUT: OUT is IN with an Authenticode signature (codesign_settings first).
codesign_sign() {
  local in=$1 out=$2 log
  local args=(sign -h sha256 -n "ЗЕНТАР" -in "$in" -out "$out")
  case "$codesign_cert" in
    *.pfx | *.p12) args+=(-pkcs12 "$codesign_cert") ;;
    *) args+=(-certs "$codesign_cert" -key "$ZENTAR_CODESIGN_KEY") ;;
  esac
  [ -n "${ZENTAR_CODESIGN_PASS:-}" ] && args+=(-pass "$ZENTAR_CODESIGN_PASS")
  [ -n "${ZENTAR_CODESIGN_TIMESTAMP:-}" ] && args+=(-ts "$ZENTAR_CODESIGN_TIMESTAMP")
  rm -f "$out"
  log=$(mktemp)
  if ! osslsigncode "${args[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$out" "$log"
    echo "release: Authenticode signing failed" >&2
    return 1
  fi
  rm -f "$log"
}
