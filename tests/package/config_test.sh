#!/usr/bin/env bash
# The configuration-file actions and the value checks in a real package,
# installed and removed by msiexec; a short disk shown on a small drive.
source "$(dirname "$0")/lib.sh"
kind="${KEL_WINEARCH:-win64}"
# A small drive left mounted by an interrupted run would survive the clean-up.
umount "$1/package-config-$kind/small-disk" 2>/dev/null || true
package_init "$1" "$2" config
rm -f "$prefix/dosdevices/k:"
# The package's folder below ProgramFilesFolder, as Windows and as a file.
product_win="$(program_files)\\KelConfigTest"
product="$(unixpath "$product_win")"
rm -rf "$product"

utf16() { printf '\xff\xfe'; printf "$1" | iconv -f UTF-8 -t UTF-16LE; }
utf16 '[mirror]\r\nhttp_proxy_type=0\r\nupdate_url=https://u.example\r\n' > "$work/mirror-template.ini"
utf16 'Console installed.\r\nWelcome.' > "$work/result.txt"
utf16 'ServerMgmtPort=8080\r\nDbPassword=PkgDbSecret\r\n' > "$work/params.txt"
build_package ConfigTest.wxs

msiexec_log install /i "$(winpath "$msi")"
for action in Init2 Fqdn EncodeUrl CheckAccount CheckPath CheckDiskSpace CreateSetupIniRun \
              CreateMirrorIniRun ProcessResultRun ReadSetupIni InitExitPage SetDeleteDbFlagRun \
              SetDbFlagsRun LogConfigFileRun; do
  expect "$action. Return value 1."
done
expect "Property(S): URL_SEEN = yes"
expect "Property(S): ACCOUNT_SEEN = yes"
expect "Property(S): PATH_SEEN = yes"
expect "Property(S): SPACE_SEEN = yes"
expect "Property(S): SETUP_READ_SEEN = yes"
expect "Property(S): EXIT_PAGE_SEEN = yes"
grep -qE "Property\(S\): START_TIME = [0-9]{17,}" <<<"$log_text" || fail "no START_TIME"
grep -qE "Property\(S\): COMPUTER_FQDN = [a-z0-9.-]+" <<<"$log_text" || fail "no COMPUTER_FQDN"
# Wine's msiexec dumps every property (it ignores MsiHiddenProperties); the
# lines of the DLL must not hold the password.
grep "KEL:" <<<"$log_text" | grep -q "PkgSecret1\|PkgDbSecret" && fail "a password reached a KEL line"
# The install-parameters file in the log, masked; the question went
# unanswered in a silent install, which counts as no: the database is dropped.
expect "KEL: DbPassword=***********"
expect "KEL: DatabaseDropExisting=true"
expect "KEL: PreviousVersion="
expect "KEL: PreviousVersion=0.0.0.0"

# The files, byte for byte.
# The package folder as utf16's printf reads it (each "\" doubled).
pf="${product_win//\\/\\\\}"
setup_expected="$(utf16 '[Web]\r\nURL=http://console:8080\r\nSecureURL=https://console:8443\r\n[Mirror]\r\nMirror='"$pf"'\\Mirror\r\nLogs='"$pf"'\\Logs\r\nDistrib='"$pf"'\\Distrib\r\nPackages='"$pf"'\\Packages\r\nInstall='"$pf"'\\Install\r\n[SQL]\r\nMode=Custom\r\n' | od -An -tx1)"
[ "$(od -An -tx1 < "$product/Setup.ini")" = "$setup_expected" ] || fail "Setup.ini differs: $(iconv -f UTF-16 -t UTF-8 "$product/Setup.ini")"
mirror_expected="$(utf16 '[mirror]\r\nhttp_proxy_type=2\r\nupdate_url=https://u.example\r\nhttp_proxy_address=proxy.example\r\nhttp_proxy_port=3128\r\nhttp_proxy_username=bob\r\nhttp_proxy_password=b?cwBlAGMAcgBlAHQA\r\nhttp_proxy_ntlm=1\r\nmirror_root='"$pf"'\\Mirror\r\nmirror_logs='"$pf"'\\Logs\r\ndistrib_root='"$pf"'\\Distrib\r\n' | od -An -tx1)"
[ "$(od -An -tx1 < "$product/mirror.ini")" = "$mirror_expected" ] || fail "mirror.ini differs: $(iconv -f UTF-16 -t UTF-8 "$product/mirror.ini")"
params_expected="$(utf16 'ServerMgmtPort=8080\r\nDbPassword=PkgDbSecret\r\nDatabaseDropExisting=false\r\nDatabaseAttachExisting=true\r\nUpgradeMode=true\r\nPreviousVersion=0.0.0.0\r\n' | od -An -tx1)"
[ "$(od -An -tx1 < "$product/Zarvo.Kel.Service.EXE.install")" = "$params_expected" ] || fail "the install-parameters file differs: $(iconv -f UTF-16 -t UTF-8 "$product/Zarvo.Kel.Service.EXE.install")"
# The result file was shown and is gone.
expect "The service says:"
expect "Console installed."
[ -e "$product/Zarvo.Kel.Service.EXE.result" ] && fail "the result file was not deleted"

msiexec_log remove /x "$(winpath "$msi")"
rm -f "$product/Setup.ini" "$product/mirror.ini"

# A short disk for real: a drive letter on a small file system of its own.
small="$work/small-disk"
drive="$prefix/dosdevices/k:"
mkdir -p "$small"
if mount -t tmpfs -o size=4m kel-small "$small" 2>/dev/null; then
  trap 'rm -f "$drive"; umount "$small" 2>/dev/null || true' EXIT
  ln -sfn "$small" "$drive"
  out="$("$run" "$build/bin/kelrun.exe" kelCheckDiskSpaceMsi 'APPDIR=K:\app' 'MIRROR_RUN=k:\ulvKelMirror.exe' \
        'KelInst_DIR=C:\kel' STR_UNIT_GB=GB STR_UNIT_MB=MB STR_UNIT_KB=KB STR_UNIT_B=B --json)"
  grep -qF 'KEL: Not enough space on disk K:\\ (4194304, 235929600 needed)' <<<"$out" || fail "no shortage logged: $out"
  grep -qF '"CheckSpaceResult":"[STR_NO_DISK_SPACE]\n\n[STR_REQUIRED_SPACE|K:|225.00|MB|4.00|MB]\n\n[STR_REQUIRED_SPACE||693.00|MB|0.00|B]\n\n[STR_REQUIRED_SPACE|C:|5.00|MB|' <<<"$out" \
    || fail "unexpected verdict: $out"
  grep -q 'Not enough space on disk C:' <<<"$out" && fail "the drive with room was logged as short"
  echo "package test: the small drive was found short"
else
  echo "package test: no tmpfs mount allowed here; the short disk is shown by the core tests only"
fi
echo "package test: installed and removed, the configuration actions ran"
