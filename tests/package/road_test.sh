#!/usr/bin/env bash
# The typical road of a real product, with the sample package of
# packaging/sample (built as ./kel package builds it) and Wine's msiexec:
#   1. install version 1.2.3.4          (the mirror downloaded, the services installed and started)
#   2. major upgrade to 1.2.4.0         (the kept mirror reused, Setup.ini and the install-parameters
#                                        file carried over, "PreviousVersion" converted, services replaced)
#   3. removal                          (services gone, the data folder holds only db.sdf)
#   4. an installation whose last deferred action fails: the rollback empties
#      the mirror folder and removes the services.
# After each run: msiexec's exit code, the files byte for byte, the services,
# and no password in any "KEL:" line (plain, encoded or escaped).
#
# Wine's msiexec, unlike Windows (measured here, Wine 8):
# - its verbose log's property dump shows MsiHiddenProperties and the data of
#   HideTarget actions: only the DLL's own "KEL:" lines are searched for
#   passwords (on Windows the dump hides them);
# - /l*v does not set "MsiLogFileLocation" (kelOpenLogMsi then joins
#   "kelinst.log" of the temporary folder, which is missing here), and it holds
#   its log open without read sharing (a reader gets error 32);
# - property names given on its command line come out upper-cased: the
#   mixed-case answers (KelPassword) come from the package itself;
# - it removes the old version of a major upgrade as a separate
#   "msiexec /qn /i {code} REMOVE=ALL", without UPGRADINGPRODUCTCODE and without
#   a log of its own, at the place of RemoveExistingProducts (the sample puts it
#   after InstallFinalize and compares the registered version instead);
# - a failed action is logged as "Return value 0" (Windows writes 3);
# - after a feature is set absent by a custom action, InstallFiles still
#   copies its files (the upgrade's kelmirror.exe.md5 lands in Download\).
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" road

services=(KelSampleConsole KelSampleWeb KelSampleMonitor)
temp="$("$run" winepath -u 'C:\users\root\Temp' 2>/dev/null | tr -d '\r')"
desktop="$("$run" winepath -u 'C:\users\Public\Desktop' 2>/dev/null | tr -d '\r')"
logs="$("$run" winepath -u 'C:\ProgramData\ZARVO Software\Administration Console\Logs' 2>/dev/null | tr -d '\r')"
[ -d "$temp" ] && [ -n "$desktop" ] || fail "no temporary folder in the prefix ($temp)"
kept="$temp/ulvKelMirror.exe"
shortcut="$desktop/KelUtil Sample.lnk"
internet='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'

# The product codes of installed versions of the sample (Wine shows the
# uninstall keys in both registry views).
installed_samples() {
  local view
  for view in 'HKLM\Software\Wow6432Node' 'HKLM\Software'; do
    "$run" reg query "$view\Microsoft\Windows\CurrentVersion\Uninstall" /s 2>/dev/null \
      | tr -d '\r' | awk '/^HKEY/{key=$0} /DisplayName.*KelUtil Sample$/{n=split(key,p,"\\");print p[n]}'
  done | sort -u
}
# What an interrupted earlier run may have left: the sample product, its services.
remove_leftovers() {
  local code name
  for code in $(installed_samples); do
    "$run" msiexec /x "$code" /qn >/dev/null 2>&1 || true
  done
  for name in "${services[@]}"; do
    "$run" sc stop "$name" >/dev/null 2>&1 || true
    "$run" sc delete "$name" >/dev/null 2>&1 || true
  done
  forget_components
}
# An installation killed half-way leaves the sample's components registered
# to a product that never was: their files would then outlive every removal.
forget_components() {
  local guid g packed i key
  for guid in $(grep -o 'Guid="[^"]*"' "$source_dir/packaging/sample/KelUtilSample.wxs" | cut -d'"' -f2); do
    g="${guid//-/}"
    packed="$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")"
    for ((i = 16; i < 32; i += 2)); do packed+="${g:i+1:1}${g:i:1}"; done
    key="HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Components\$packed"
    "$run" reg delete "$key" /f /reg:64 >/dev/null 2>&1 || "$run" reg delete "$key" /f >/dev/null 2>&1 || true
  done
}
proxy_before="$("$run" reg query "$internet" 2>/dev/null | tr -d '\r' | awk '$1=="ProxyEnable"||$1=="ProxyServer"')"
restore() {
  remove_leftovers
  "$run" reg delete "$internet" /v ProxyEnable /f >/dev/null 2>&1 || true
  "$run" reg delete "$internet" /v ProxyServer /f >/dev/null 2>&1 || true
  while read -r name type value; do
    [ -n "$name" ] && "$run" reg add "$internet" /v "$name" /t "$type" /d "$value" /f >/dev/null 2>&1
  done <<<"$proxy_before"
  rm -f "$kept" "$shortcut" "$logs/zarvo.kel.service.installer-sample.log"
  # The joined logs that kelOpenLogMsi left in the temporary folder.
  for f in $(comm -13 <(echo "$temp_before") <(temp_logs)); do rm -f "$temp/$f"; done
}
temp_logs() { ls "$temp" | grep -E '^kel.*\.tmp$' | sort || true; }
temp_before="$(temp_logs)"
trap restore EXIT
remove_leftovers
rm -f "$kept" "$shortcut"

# The system proxy, as the internet options of Windows keep it.
"$run" reg add "$internet" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
"$run" reg add "$internet" /v ProxyServer /t REG_SZ /d 'ftp=f.example:21;http=proxy.road.example:3128' /f >/dev/null

# The sample, as ./kel package builds it.
pkg="$work/pkg"
bash "$source_dir/packaging/build.sh" "$build" "$source_dir" "$pkg" >/dev/null 2>&1 \
  || fail "packaging/build.sh could not build the sample"
v1="$pkg/KelUtilSample-1.2.3.4.msi" v2="$pkg/KelUtilSample-1.2.4.0.msi"

# The answers of the dialogs, written into the test's copies of the package
# (mixed-case names cannot come through Wine's command line): a distinct
# canary in every password property, with a quote (escaped on command lines)
# and blanks or backslashes.
declare -A canary=(
  [CONSOLE_PASSWORD]='Road1"Console pw'
  [KEL_PASSWORD]='Acct2"svc\'
  [DB_PASSWORD]='Db3"sql|pw'
  [SMTP_PASSWORD]='Mail4 "smtp\'
  [PROXY_PASSWORD]='Prx5"proxy'
)
for msi in "$v1" "$v2"; do
  queries=()
  for name in "${!canary[@]}"; do
    queries+=(-q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('$name', '${canary[$name]}')")
  done
  queries+=(-q "DELETE FROM \`Property\` WHERE \`Property\` = 'PROXY_AUTHENTICATION'"
            -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('PROXY_AUTHENTICATION', 'NTLM')"
            -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('PROXY_USER', 'roadproxy')")
  msibuild "$msi" "${queries[@]}" || fail "msibuild could not write the answers into $msi"
done

# Every form in which a password could reach a line: as typed, escaped by the
# Windows argument rules, and encoded ("b?" and base64 of UTF-16LE).
forms() {
  python3 - "$1" <<'PY'
import base64, re, sys
v = sys.argv[1]
escaped = re.sub(r'(\\*)"', lambda m: m.group(1) * 2 + '\\"', v)
escaped = re.sub(r'(\\+)$', lambda m: m.group(1) * 2, escaped)
for form in (v, escaped, base64.b64encode(v.encode("utf-16-le")).decode()):
    print(form)
PY
}
no_password_in_kel_lines() {
  local lines name form
  lines="$(grep -F 'KEL:' <<<"$log_text" || true)"
  for name in "${!canary[@]}"; do
    while IFS= read -r form; do
      grep -qF -- "$form" <<<"$lines" && fail "$1: a KEL line shows $name as $form"
    done < <(forms "${canary[$name]}")
  done
  return 0
}

utf16() { printf '\xff\xfe'; printf '%b' "$1" | iconv -f UTF-8 -t UTF-16LE; }
# same FILE EXPECTED: the file holds exactly these bytes.
same() {
  [ -f "$1" ] || fail "missing: $1"
  cmp -s "$1" "$2" || fail "$1 differs: $(diff <(text_of "$2") <(text_of "$1") | head -20)"
}
text_of() {
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then iconv -f UTF-16LE -t UTF-8 "$1"; else od -c "$1"; fi
}
expect_file() { local want="$work/want.$RANDOM"; printf '%b' "$2" > "$want"; same "$1" "$want"; }
expect_utf16() { local want="$work/want.$RANDOM"; utf16 "$2" > "$want"; same "$1" "$want"; }
services_are() {
  local name state
  for name in "${services[@]}"; do
    state="$(service_state "$name")"
    [ "$state" = "$2" ] || fail "$1: service $name is $state, not $2"
  done
}

app="$work/app"; data="$app/Data"; mirror="$app/Mirror"
W="$(winpath "$app")"
props=("APPDIR=$W\\" KEL_OPEN_LOG=1 CONSOLE_URL=http://console.road.example:8081/
       CONSOLE_SECURE_URL=https://console.road.example:8444/)
mirror_ini() {
  local w
  w="$(sed 's/\\/\\\\/g' <<<"$W")"
  expect_utf16 "$mirror/mirror.ini" "[mirror]\r\nhttp_proxy_type=2\r\nupdate_url=http://download.zarvo.example/kel/mirror/\r\nhttp_proxy_address=proxy.road.example\r\nhttp_proxy_port=3128\r\nhttp_proxy_username=roadproxy\r\nhttp_proxy_password=b?$(printf '%s' "${canary[PROXY_PASSWORD]}" | iconv -t UTF-16LE | base64 -w0)\r\nhttp_proxy_ntlm=1\r\nmirror_root=$w\\\\Mirror\\\\Root\r\nmirror_logs=$w\\\\Mirror\\\\Logs\r\ndistrib_root=$w\\\\Mirror\\\\Distrib\r\n"
}
setup_ini() {
  local w
  w="$(sed 's/\\/\\\\/g' <<<"$W")"
  expect_utf16 "$data/Setup.ini" "[Web]\r\nURL=http://console.road.example:8081/\r\nSecureURL=https://console.road.example:8444/\r\n[Mirror]\r\nMirror=$w\\\\Mirror\\\\Root\\\\\r\nLogs=$w\\\\Mirror\\\\Logs\\\\\r\nDistrib=$w\\\\Mirror\\\\Distrib\\\\\r\nPackages=$w\\\\Mirror\\\\Packages\\\\\r\nInstall=$w\\\\Mirror\\\\Install\\\\\r\n[SQL]\r\nMode=Custom\r\n[MirrorState]\r\nState=3\r\nBytesToDownload=3145728\r\nDownloadingFile=updates.bin\r\nBytesDownloaded=3145728\r\n"
}
mirror_payload() {
  expect_file "$mirror/Root/mirror.ver" 'kel mirror 1\r\n'
  expect_file "$mirror/Root/updates/index.dat" 'index of the updates\r\n'
  expect_file "$mirror/Root/updates/base/files.bin" 'base files\r\n'
}

# 1. The first installation.
msiexec_log install "${props[@]}" /i "$(winpath "$v1")"
no_password_in_kel_lines install
services_are install RUNNING
expect "Property(S): MIRROR_SOURCE = Download"
expect "Property(S): PROXY_ADDRESS = proxy.road.example"
expect "Property(S): TEST_CONNECTION = 1"
expect "InstallMainService. Downloading the update mirror"
expect "KEL: DatabaseDropExisting=false"
expect "The console service is installed."
setup_ini
expect_utf16 "$data/Zarvo.Kel.Service.EXE.install" \
  'DatabaseDropExisting=false\r\nUpgradeMode=false\r\nPreviousVersion=\r\nServerMgmtPort=8080\r\nServerMgmtSecurePort=8443\r\n'
expect_utf16 "$data/db.sdf" 'console database'
[ ! -e "$data/Zarvo.Kel.Service.EXE.result" ] || fail "install: the result file was not shown and deleted"
mirror_ini
mirror_payload
same "$kept" "$pkg/stage/1.2.3.4/kelmirror.exe"
[ ! -e "$app/Download/kelmirror.exe" ] && [ ! -e "$app/Download/kelmirror.exe.md5" ] \
  || fail "install: the downloaded mirror package or its digest was left behind"
expect_file "$data/readme-1.2.12292.txt" 'KelUtil Sample 1.2.3.4\r\n'
[ ! -e "$data/readme.txt" ] || fail "install: the copied readme was not moved"
grep -qF "kelExitWith.exe\" 0 \"$W\\Data\\first-start.txt\"" "$data/first-start.txt" \
  || fail "install: the first-start program got $(cat "$data/first-start.txt" 2>/dev/null)"
same "$shortcut" "$app/KelUtil Sample.lnk"
# The download went through the system proxy to the URL the build was configured with.
url="$(sed -n 's/^KEL_CONNECTION_TEST_URL:STRING=//p' "$build/CMakeCache.txt")"
grep -qP "^proxy\t2\tproxy.road.example\t3128$" "$pkg/Support/ulvDldS.dll.record" \
  && grep -qF "download	$url	" "$pkg/Support/ulvDldS.dll.record" \
  || fail "install: the download module was not asked for $url through the proxy: $(cat "$pkg/Support/ulvDldS.dll.record")"
grep -qxF "arg=${canary[SMTP_PASSWORD]}" "$pkg/Support/kel_mail_tester.exe.received" \
  || fail "install: the mail tester did not get the password as typed"
joined_logs="$(comm -13 <(echo "$temp_before") <(temp_logs))"
[ "$(wc -w <<<"$joined_logs")" -ge 1 ] || fail "install: kelOpenLogMsi joined no log"
for f in $joined_logs; do
  [ "$(head -c 2 "$temp/$f" | od -An -tx1 | tr -d ' ')" = fffe ] || fail "install: $f is no UTF-16LE file"
  iconv -f UTF-16LE -t UTF-8 "$temp/$f" | grep -q -- '---------- Service installation log ----------' \
    || fail "install: the joined log has no service installation log"
done

# 2. The major upgrade: the product folder comes from the registry, the
#    console's addresses from Setup.ini.
pids_before="$(cat "$app"/*-service.scenario.record | grep '^pid=' | sort)"
msiexec_log upgrade /i "$(winpath "$v2")" KEL_OPEN_LOG=0
no_password_in_kel_lines upgrade
services_are upgrade RUNNING
for name in "${services[@]}"; do
  expect "KEL: Service '$name' exists"
  expect "KEL: Service '$name' deleted"
done
[ "$(cat "$app"/*-service.scenario.record | grep '^pid=' | sort)" != "$pids_before" ] \
  || fail "upgrade: the services still run their old processes"
expect "Property(S): MIRROR_SOURCE = Temp"
expect "Property(S): URL_CHANGED = True"
expect "Property(S): KEL_CONSOLE_PORT = 8080"
expect "KEL: PreviousVersion=1.2.3.4"
setup_ini
expect_utf16 "$data/Zarvo.Kel.Service.EXE.install" \
  'DatabaseDropExisting=false\r\nUpgradeMode=true\r\nPreviousVersion=1.2.3.4\r\nServerMgmtPort=8080\r\nServerMgmtSecurePort=8443\r\n'
mirror_ini
mirror_payload
same "$kept" "$pkg/stage/1.2.3.4/kelmirror.exe"
grep -qF "\"$W\\Download\\kelmirror.exe\" -o" "$app/Download/mirror_package.received" \
  || fail "upgrade: the kept copy did not run from the download folder: $(head -1 "$app/Download/mirror_package.received")"
expect_file "$data/readme-1.2.16384.txt" 'KelUtil Sample 1.2.4.0\r\n'
[ ! -e "$data/readme-1.2.12292.txt" ] || fail "upgrade: the old version's readme is still there"
expect_file "$app/readme.txt" 'KelUtil Sample 1.2.4.0\r\n'
[ "$(installed_samples | wc -l)" -eq 1 ] || fail "upgrade: the old version is still registered: $(installed_samples)"

# 3. The removal.
msiexec_log remove /x "$(winpath "$v2")"
no_password_in_kel_lines remove
for name in "${services[@]}"; do
  [ "$(service_state "$name")" = absent ] || fail "remove: service $name is still there"
done
[ "$(cd "$data" && find . | sort | tr '\n' ' ')" = ". ./db.sdf " ] || fail "remove: the data folder holds $(cd "$data" && find .)"
[ ! -e "$mirror" ] || fail "remove: the mirror folder is still there"
[ ! -e "$shortcut" ] || fail "remove: the shortcut is still on the desktop"
[ ! -e "$app/kel_service.exe" ] || fail "remove: the programs are still there"
[ -z "$(installed_samples)" ] || fail "remove: the sample is still registered"

# 4. An installation that attaches the existing database and whose last
#    deferred action fails (its first-start program is missing from the
#    media): the rollback runs.
rm "$pkg/Support/kelExitWith.exe"
msiexec_status rollback $((1603 % 256)) "${props[@]}" KEL_ATTACH_DATABASE=1 /i "$(winpath "$v1")"
no_password_in_kel_lines rollback
# The install-parameters file is written, not rolled back.
expect_utf16 "$data/Zarvo.Kel.Service.EXE.install" \
  'DatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\nPreviousVersion=0.0.0.0\r\nServerMgmtPort=8080\r\nServerMgmtSecurePort=8443\r\n'
expect "KEL: CreateProcess \"$(winpath "$pkg")\\Support\\kelExitWith.exe\""
for name in "${services[@]}"; do
  [ "$(service_state "$name")" = absent ] || fail "rollback: service $name is still there"
done
[ -d "$mirror/Root" ] && [ -z "$(ls -A "$mirror/Root")" ] || fail "rollback: the mirror folder holds $(ls -A "$mirror/Root" 2>&1)"
[ ! -e "$app/kel_service.exe" ] || fail "rollback: the programs are still there"
[ -z "$(installed_samples)" ] || fail "rollback: the sample is registered"
echo "package test: installed, upgraded, removed and rolled back the sample along the road"
