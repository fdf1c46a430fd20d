#!/usr/bin/env bash
# The internet test, desktop shortcut, script-engine, console-less start and
# joined-log actions in a real package, installed and removed by msiexec.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" system
work_win="$(winpath "$work")"
shortcut="keltest-package-$$.lnk"
desktop="$prefix/drive_c/users/Public/Desktop"

cp "$build/bin/ulvDldS.dll" "$build/bin/kelExitWith.exe" "$work/"
echo "prepared shortcut $$" > "$work/$shortcut"
cleanup() { rm -f "$desktop/$shortcut"; }
trap cleanup EXIT
temp_before="$(ls "$prefix/drive_c/users/root/Temp" | grep -E '^kel.*\.tmp$' | sort || true)"

build_package SystemTest.wxs -D "WorkWin=$work_win" -D "Shortcut=$shortcut"

msiexec_log install /i "$(winpath "$msi")"
for action in TestConnection RemoveOldShortcuts CreateShortcut RegisterVbs StartHidden OpenLog; do
  expect "$action. Return value 1."
done
expect "Property(S): TEST_CONNECTION = 1"
[ -f "$work/ulvDldS.dll.record" ] || fail "the download module was not called"
grep -q "^download" "$work/ulvDldS.dll.record" || fail "no download through the module"
[ ! -f "$work/test.http" ] || fail "the downloaded test file was left behind"
cmp -s "$work/$shortcut" "$desktop/$shortcut" || fail "the shortcut is not on the shared desktop"
[ -f "$work/started.txt" ] || fail "the console-less program did not run"

# The joined log: a new UTF-16LE file in the temporary folder.
temp_after="$(ls "$prefix/drive_c/users/root/Temp" | grep -E '^kel.*\.tmp$' | sort || true)"
joined="$(comm -13 <(echo "$temp_before") <(echo "$temp_after") | head -1)"
[ -n "$joined" ] || fail "kelOpenLogMsi made no joined log"
joined="$prefix/drive_c/users/root/Temp/$joined"
[ "$(head -c 2 "$joined" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "the joined log has no UTF-16LE mark"
rm -f "$joined"

msiexec_log remove /x "$(winpath "$msi")"
expect "DeleteShortcut. Return value 1."
[ ! -e "$desktop/$shortcut" ] || fail "the shortcut is still on the shared desktop"
echo "package test: the internet test, shortcut, script-engine, hidden-start and log actions ran"
