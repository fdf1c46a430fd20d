#!/usr/bin/env bash
# The mirror package and the file actions in a real package, installed and
# removed by msiexec: a download checked and unpacked, its kept copy reused
# by the next installation, and a failed installation rolled back.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" mirror

# wixl knows neither custom tables nor rollback actions: msibuild adds the
# prerequisite row and makes RollbackMirror a rollback action (DLL 1 +
# in-script 1024 + rollback 256 + no impersonation 2048).
# The package of the test is the mirror package stand-in; its digest file
# is made here from its bytes.
cp "$build/bin/mirror_package.exe" "$work/kelmirror.exe"
echo "$(md5sum "$work/kelmirror.exe" | cut -d' ' -f1) *kelmirror.exe" > "$work/kelmirror.exe.md5"
build_package mirror.wxs
msibuild "$msi" \
  -q "CREATE TABLE \`AI_PreRequisite\` (\`PrereqKey\` CHAR(72) NOT NULL, \`DisplayName\` CHAR(255), \`SetupFileUrl\` CHAR(255), \`Location\` SHORT, \`TargetName\` CHAR(255) PRIMARY KEY \`PrereqKey\`)" \
  -q "INSERT INTO \`AI_PreRequisite\` (\`PrereqKey\`, \`DisplayName\`, \`SetupFileUrl\`, \`Location\`, \`TargetName\`) VALUES ('Mirror', 'Mirror', 'http://dl.example/kel/kelmirror.exe', 1, '')" \
  -q "UPDATE \`CustomAction\` SET \`Type\` = 3329 WHERE \`Action\` = 'RollbackMirror'" \
  || fail "msibuild could not add the prerequisite table"

# The kept copy lives in the temporary folder of the prefix (Wine takes it
# from its registry, not from TMP): start and end without one.
kept="$prefix/drive_c/users/root/Temp/ulvKelMirror.exe"
rm -f "$kept"
trap 'rm -f "$kept"' EXIT

dl="$work/dl"; mirror="$work/mirror"; files="$work/files"; data="$work/data"
prepare() {
  rm -rf "$dl" "$mirror" "$files" "$data"
  mkdir -p "$dl" "$mirror/old/deeper" "$files" "$data/logs" "$data/sub"
  echo old > "$mirror/old.txt"; echo old > "$mirror/old/deeper/ro.txt"; chmod a-w "$mirror/old/deeper/ro.txt"
  echo old > "$files/old.txt"
  echo database > "$data/db.sdf"; echo log > "$data/logs/service.log"; echo copy > "$data/sub/db.sdf"
  printf '\xff\xfeD\0a\0t\0a\0b\0a\0s\0e\0D\0r\0o\0p\0E\0x\0i\0s\0t\0i\0n\0g\0=\0f\0a\0l\0s\0e\0\r\0\n\0' \
    > "$data/Zarvo.Kel.Service.EXE.install"
}
props=(AI_DOWNLOAD_DIR="$(winpath "$dl")\\" MIRRORDIR="$(winpath "$mirror")\\"
       FILESDIR="$(winpath "$files")\\" DATADIR="$(winpath "$data")\\")
payload() {
  [ -f "$mirror/mirror.ver" ] && [ -f "$mirror/updates/index.dat" ] && [ -f "$mirror/updates/base/files.bin" ] \
    || fail "$1: the payload is not in the mirror folder"
  [ ! -e "$mirror/old.txt" ] && [ ! -e "$mirror/old" ] || fail "$1: the mirror folder was not emptied"
}

# 1. No kept copy: the package and its digest come with the features, the
#    package is checked, unpacked and kept; the file actions run.
prepare
msiexec_log download /i "$(winpath "$msi")" "${props[@]}"
expect "Property(S): MIRROR_SOURCE = Download"
expect "Property(S): MIRROR_HASH = $(winpath "$dl")\\kelmirror.exe.md5"
expect "UnpackMirror. Return value 1."
payload download
[ -f "$kept" ] && cmp -s "$kept" "$work/kelmirror.exe" || fail "download: the package was not kept"
[ ! -e "$dl/kelmirror.exe" ] && [ ! -e "$dl/kelmirror.exe.md5" ] || fail "download: package or digest left behind"
[ "$(cat "$files/moved.ver")" = "$(cat "$mirror/mirror.ver")" ] && [ ! -e "$files/copy.ver" ] \
  || fail "copy and move: files/moved.ver is not the copy of mirror.ver"
[ ! -e "$files/old.txt" ] || fail "delete: files/old.txt is still there"
[ "$(cd "$data" && find . | sort | tr '\n' ' ')" = ". ./db.sdf " ] || fail "data folder: $(cd "$data" && find .)"
msiexec_log remove-download /x "$(winpath "$msi")"

# 2. The kept copy is recent: nothing is fetched. It lies on C: and the
#    download folder on Z:, so it is copied in, run, and the copy deleted.
prepare
msiexec_log temp /i "$(winpath "$msi")" "${props[@]}"
expect "Property(S): MIRROR_SOURCE = Temp"
expect "UnpackMirror. Return value 1."
payload temp
[ -f "$kept" ] || fail "temp: the kept copy is gone"
[ ! -e "$dl/kelmirror.exe" ] || fail "temp: the copy of the kept copy was not deleted"
grep -qF "\"$(winpath "$dl")\\kelmirror.exe\" -o\"$(winpath "$mirror")\\\\\"" "$dl/mirror_package.received" \
  || fail "temp: the package got $(head -1 "$dl/mirror_package.received")"
msiexec_log remove-temp /x "$(winpath "$msi")"

# 3. A later action fails: the rollback empties the mirror folder; its empty
#    fields are refused, nothing else is deleted.
prepare
status=0
"$run" msiexec /i "$(winpath "$msi")" "${props[@]}" FORCE_FAIL=1 /qn /l*v "$(winpath "$work/rollback.log")" || status=$?
# 1603 reaches the shell as its low byte, 67.
[ "$status" -eq $((1603 % 256)) ] || fail "rollback: msiexec exited $status, not 1603"
if [ "$(head -c 2 "$work/rollback.log" | od -An -tx1 | tr -d ' ')" = fffe ]; then
  log_text="$(iconv -f UTF-16LE -t UTF-8 "$work/rollback.log")"
else
  log_text="$(cat "$work/rollback.log")"
fi
expect "KEL: CopyFile '$(winpath "$files")\\missing.txt' '$(winpath "$files")\\never.txt' error 2"
expect "KEL: DeleteFolderTree '' refused"
[ -d "$mirror" ] && [ -z "$(ls -A "$mirror")" ] || fail "rollback: the mirror folder holds $(ls -A "$mirror")"
[ -f "$work/kelmirror.exe" ] && [ -f "$work/marker.txt" ] || fail "rollback: files outside the mirror folder went"
echo "package test: downloaded, reused and rolled back the mirror package; the file actions ran"
