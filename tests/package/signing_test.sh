#!/usr/bin/env bash
# Signing with a throwaway test CA: the DLL (by its PKCS#12 file, by a
# certificate with its encrypted key, and with a time stamp of a test
# time-stamping service on the loopback address) and a package that
# carries it are accepted by osslsigncode against that CA, and one changed
# byte fails the check; no password reaches a command line; the signed DLL
# still loads and runs its actions under Wine, from the runner and from the
# package.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/test_ca.sh"
package_init "$1" "$2" signing
make_test_ca "$work/ca" || fail "no test CA"
password="$(cat "$work/ca/password.txt")"

# Every call of osslsigncode through sign.sh, its arguments recorded.
real="$(command -v osslsigncode)" || fail "no osslsigncode (./kel setup)"
mkdir -p "$work/tools"
printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$@" >>"%s"\nexec "%s" "$@"\n' "$work/osslsigncode-args" "$real" \
  >"$work/tools/osslsigncode"
chmod +x "$work/tools/osslsigncode"
sign() {
  env -u http_proxy -u HTTP_PROXY PATH="$work/tools:$PATH" bash "$source_dir/packaging/sign.sh" "$@" \
    || fail "sign.sh $* failed"
}
verify() { osslsigncode verify -CAfile "$work/ca/ca.pem" -in "$1" >"$work/verify.txt" 2>&1; }

sign "$work/ca/identity-pkcs12" "$build/dll/unsigned/KelUtil.dll" "$work/KelUtil.dll" "KelUtil"
verify "$work/KelUtil.dll" || { cat "$work/verify.txt" >&2; fail "the DLL signed by its PKCS#12 file does not verify"; }
grep -q "Signature verification: ok" "$work/verify.txt" || fail "verify said no 'Signature verification: ok'"
grep -q "Subject: /CN=KelUtil test signer" "$work/verify.txt" || fail "signed by someone else"
sign "$work/ca/identity-cert" "$build/dll/unsigned/KelUtil.dll" "$work/KelUtil-cert.dll" "KelUtil"
verify "$work/KelUtil-cert.dll" || { cat "$work/verify.txt" >&2; fail "the DLL signed by certificate and key does not verify"; }
start_test_tsa "$work/ca" || fail "no test time-stamping service"
trap 'kill "$tsa_pid" 2>/dev/null || true' EXIT
cp "$work/ca/identity-pkcs12" "$work/ca/identity-stamped"
echo "timestamp_url=$tsa_url" >>"$work/ca/identity-stamped"
sign "$work/ca/identity-stamped" "$build/dll/unsigned/KelUtil.dll" "$work/KelUtil-stamped.dll" "KelUtil"
osslsigncode verify -CAfile "$work/ca/ca.pem" -TSA-CAfile "$work/ca/ca.pem" -in "$work/KelUtil-stamped.dll" \
  >"$work/verify.txt" 2>&1 || { cat "$work/verify.txt" >&2; fail "the time-stamped DLL does not verify"; }
grep -q "Timestamp Server Signature verification: ok" "$work/verify.txt" || fail "the DLL carries no verified time stamp"
grep -qx -- -ts "$work/osslsigncode-args" && grep -qxF -- "$tsa_url" "$work/osslsigncode-args" \
  || fail "osslsigncode was not given the time-stamping service"
kill "$tsa_pid"
# An unsigned DLL does not pass for a signed one.
if verify "$build/dll/unsigned/KelUtil.dll"; then fail "the unsigned DLL verifies"; fi

build_package KelTest.wxs
sign "$work/ca/identity-pkcs12" "$msi" "$msi" "KelUtil package test"
verify "$msi" || { cat "$work/verify.txt" >&2; fail "the signed package does not verify"; }
grep -q "Signature verification: ok" "$work/verify.txt" || fail "verify said no 'Signature verification: ok' for the package"

# The password went to osslsigncode as a file, never as an argument.
grep -qx -- -readpass "$work/osslsigncode-args" || fail "osslsigncode was not given the password file"
if grep -qF -- "$password" "$work/osslsigncode-args"; then fail "the password was on osslsigncode's command line"; fi

# One changed byte: in the DLL's code, and in the package's copy of the DLL.
cp "$work/KelUtil.dll" "$work/changed.dll"
printf '\x90' | dd of="$work/changed.dll" bs=1 seek=$((0x600)) conv=notrunc status=none
cmp -s "$work/KelUtil.dll" "$work/changed.dll" && fail "the byte did not change"
if verify "$work/changed.dll"; then fail "a DLL with a changed byte verifies"; fi
grep -q "MISMATCH" "$work/verify.txt" || fail "the changed DLL failed for another reason: $(tail -3 "$work/verify.txt")"
cp "$msi" "$work/changed.msi"
at="$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(open(sys.argv[2], "rb").read().find(d[0x600:0x640]))' \
  "$work/KelUtil.dll" "$work/changed.msi")"
[ "$at" -gt 0 ] || fail "the package does not hold the DLL's code"
printf '\x90' | dd of="$work/changed.msi" bs=1 seek="$at" conv=notrunc status=none
msiinfo tables "$work/changed.msi" >/dev/null || fail "the changed package no longer reads as a package"
if verify "$work/changed.msi"; then fail "a package with a changed byte verifies"; fi

# The signed DLL runs: from the runner, and from the signed package installed by msiexec.
mkdir -p "$work/run"
cp "$build/bin/kelrun.exe" "$work/KelUtil.dll" "$work/run/"
out="$("$run" "$work/run/kelrun.exe" kelCheckSMTPSettingsMsi SMTP_EMAIL=user@localhost --json | tr -d '\r')"
[ "$out" = '{"action":"kelCheckSMTPSettingsMsi","result":0,"messages":[],"properties":{"SMTP_SETTINGS_CHECK":"[STR_EMAIL_ADDRESS_INVALID|user@localhost]"}}' ] \
  || fail "the signed DLL's action gave: $out"
msiexec_log install /i "$(winpath "$msi")" PROXY_PORT=70000
expect "CheckSmtp. Return value 1."
expect "Property(S): SMTP_VERDICT_SEEN = yes"
msiexec_log remove /x "$(winpath "$msi")"
echo "signing test: DLL and package signed and verified against the test CA, a changed byte refused, the signed DLL ran"
