#!/usr/bin/env bash
# The password actions in a real package, installed and removed by msiexec.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" codec
build_package Codec.wxs

msiexec_log install /i "$(winpath "$msi")"
for action in CheckWeak CheckStrong HashPassword EncodeProxy; do
  expect "$action. Return value 1."
done
expect "Property(S): WEAK_VERDICT_SEEN = yes"
expect "Property(S): STRONG_VERDICT_SEEN = yes"
expect "Property(S): ENCODED_SEEN = yes"
# The hash of "Secret1" as an independent tool computes it.
hash="$(python3 -c 'import hashlib; t="]&~+^=?pelmo; QrV"+"Secret1"+"norvik? QXT &^~"+"\0"; print(hashlib.md5(t.encode("utf-16-le")).hexdigest().upper())')"
expect "Property(S): CONSOLE_PASSWORD_HASH = $hash"
# The DLL logs neither password (Wine's property dump ignores
# MsiHiddenProperties, so only the DLL's own lines are looked at).
if grep "KEL: " <<<"$log_text" | grep -qE "Secret1|UwBlAGMAcgBlAHQAMQA"; then fail "a password reached a KEL line"; fi

msiexec_log remove /x "$(winpath "$msi")"
echo "package test: the password actions ran; hash $hash"
