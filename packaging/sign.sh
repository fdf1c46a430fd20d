#!/usr/bin/env bash
# Signs a DLL, a program or an .msi package with the build's signing
# identity (Authenticode, SHA-256, osslsigncode).
#   sign.sh IDENTITY IN OUT [DESCRIPTION]   signs IN into OUT (OUT may be IN);
#                                           without an identity, copies IN
#   sign.sh IDENTITY --kind                 prints none, pkcs12 or cert
# IDENTITY is the file the build writes (build/win32/signing-identity): one
# NAME=VALUE a line, kind= and the files pkcs12= or cert= and key=,
# password_file=, and timestamp_url=. A password is only ever named by its
# file (osslsigncode -readpass), never put on a command line.
set -euo pipefail
fail() { echo "sign: $*" >&2; exit 1; }
[ $# -ge 2 ] || fail "usage: sign.sh IDENTITY IN OUT [DESCRIPTION] | sign.sh IDENTITY --kind"
identity="$1"
[ -f "$identity" ] || fail "no signing identity file $identity (configure the build first)"

kind=none pkcs12="" cert="" key="" password_file="" timestamp_url=""
while IFS= read -r line || [ -n "$line" ]; do
  name="${line%%=*}" value="${line#*=}"
  case "$name" in
    kind) kind="$value" ;;
    pkcs12) pkcs12="$value" ;;
    cert) cert="$value" ;;
    key) key="$value" ;;
    password_file) password_file="$value" ;;
    timestamp_url) timestamp_url="$value" ;;
    "") ;;
    *) fail "unknown entry '$name' in $identity" ;;
  esac
done <"$identity"
case "$kind" in none|pkcs12|cert) ;; *) fail "unknown kind '$kind' in $identity" ;; esac

if [ "$2" = --kind ]; then
  echo "$kind"
  exit 0
fi
[ $# -ge 3 ] || fail "usage: sign.sh IDENTITY IN OUT [DESCRIPTION]"
in="$2" out="$3" description="${4:-}"
[ -f "$in" ] || fail "no file $in"

if [ "$kind" = none ]; then
  [ "$in" -ef "$out" ] || cp -f "$in" "$out"
  exit 0
fi

args=(sign -h sha256)
if [ "$kind" = pkcs12 ]; then
  args+=(-pkcs12 "$pkcs12")
else
  args+=(-certs "$cert" -key "$key")
fi
[ -z "$password_file" ] || args+=(-readpass "$password_file")
[ -z "$description" ] || args+=(-n "$description")
[ -z "$timestamp_url" ] || args+=(-ts "$timestamp_url")
# Into a new file beside OUT, which then replaces OUT: a failed signing
# leaves no half-signed file under OUT's name.
tmp="$(mktemp "$(dirname "$out")/.sign.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"
if ! osslsigncode "${args[@]}" -in "$in" -out "$tmp" >"$tmp.log" 2>&1; then
  cat "$tmp.log" >&2
  rm -f "$tmp.log"
  fail "osslsigncode could not sign $in"
fi
rm -f "$tmp.log"
mv -f "$tmp" "$out"
