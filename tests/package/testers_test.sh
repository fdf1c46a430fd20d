#!/usr/bin/env bash
# The connection tests and the folder grants in a real package: a plain
# install runs them against the tester stand-ins beside the package.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" testers
for f in kel_install_util.exe kel_db_tester.exe kel_mail_tester.exe; do cp "$build/bin/$f" "$work/"; done
printf 'result=ConnectionSuccess=1\nresult=DatabaseExists=1\nresult=AccessSuccess=1\n' > "$work/kel_db_tester.exe.scenario"
printf 'result=SendSuccess=1\n' > "$work/kel_mail_tester.exe.scenario"
build_package Testers.wxs -D FixtureDir="$(winpath "$work")"

msiexec_log install /i "$(winpath "$msi")"
expect "TestDb. Return value 1."
expect "SendTestMail. Return value 1."
expect "Property(S): DB_RESULT_SEEN = yes"
expect "Property(S): SMTP_RESULT_SEEN = yes"
expect "KEL: ConnectionSuccess=1"
expect "KEL: SendSuccess=1"
# The deferred grants ran in order; the folders below folder 2 were skipped.
w="$(winpath "$work")"
grants="$(grep -F 'KEL: GetNamedSecurityInfo' <<<"$log_text" || true)"
[ "$grants" = "KEL: GetNamedSecurityInfo $w\app error 2
KEL: GetNamedSecurityInfo $w\other error 2
KEL: GetNamedSecurityInfo $w\app\web error 3" ] || fail "unexpected grants: $grants"

# The testers received the typed values exactly; no password reached a KEL line.
grep -qxF 'arg=p a"ss\' "$work/kel_mail_tester.exe.received" || fail "the mail tester did not get the password as typed"
grep -qxF 'arg=/password=svc "pw\' "$work/kel_install_util.exe.received" || fail "the utility did not get the password as typed"
grep -qxF 'arg=--auth-password=db|pw*1' "$work/kel_db_tester.exe.received" || fail "the tester service did not get the SQL password"
kel_lines="$(grep -F 'KEL: ' <<<"$log_text" || true)"
for secret in 'p a"ss\' 'svc "pw\' 'db|pw*1'; do
  grep -qF -- "$secret" <<<"$kel_lines" && fail "a log line shows a password: $secret"
done
# Nothing is left behind: no result file, no tester service.
ls "$work"/kel*.tmp >/dev/null 2>&1 && fail "a result file was left behind"
"$run" sc query "zarvo! Administration Console Connection Tester" >/dev/null 2>&1 && fail "the tester service was left behind"

msiexec_log remove /x "$(winpath "$msi")"
echo "package test: installed and removed, the testers and the folder grant ran"
