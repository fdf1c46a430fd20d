#!/usr/bin/env bash
# packaging/msi_check.py on the built sample: the good package passes, and a
# copy broken in one way fails with that way's rule, for each rule (a
# warning's copy passes with the warning); a fault names the source file and
# line that --origins gives for its row, the package without it; the
# author's product fails the build when an action may run in a repair.
set -euo pipefail
build="$1"
source_dir="$2"
source "$(dirname "$0")/sample_package.sh"
fail() { echo "msi check test: $*" >&2; exit 1; }
sample_package "$build" "$source_dir" msi-check
good="$sample_msi"
dll="$build/bin/KelUtil.dll"
check() { python3 "$source_dir/packaging/msi_check.py" "$1" --dll "$dll" "${@:2}"; }
check "$good" >/dev/null 2>"$work/good.txt" || fail "the sample fails: $(cat "$work/good.txt")"
[ ! -s "$work/good.txt" ] || fail "the sample has faults: $(cat "$work/good.txt")"

# Another DLL than the built one, for the Binary row.
other="$work/other.dll"
cp "$dll" "$other"
printf 'changed' | dd of="$other" bs=1 seek=100 conv=notrunc status=none

# break_copy COPY STATEMENTS: the good package with the SQL statements
# (separated by ";;", or "stream FILE" for the kit's Binary row) applied.
break_copy() {
  local statements="$2" args=()
  cp "$good" "$1"
  if [[ "$statements" == stream\ * ]]; then
    args=(-a "Binary.KelUtil" "${statements#stream }")
  else
    while [ -n "$statements" ]; do
      args+=(-q "${statements%%;;*}")
      [[ "$statements" == *";;"* ]] && statements="${statements#*;;}" || statements=""
    done
  fi
  msibuild "$1" "${args[@]}"
}

IES=InstallExecuteSequence
# [warning ]RULE|WHAT IS BROKEN|TEXT ITS LINE HOLDS (or nothing)|SQL
cases=(
  "ICE03|a DLL call names no Binary row||UPDATE \`CustomAction\` SET \`Source\` = 'NoSuchBinary' WHERE \`Action\` = 'kelInit2Msi'"
  "ICE03|a sequence number stored as text||DROP TABLE \`AdminUISequence\`;;CREATE TABLE \`AdminUISequence\` (\`Action\` CHAR(72) NOT NULL, \`Condition\` CHAR(255), \`Sequence\` CHAR(8) PRIMARY KEY \`Action\`)"
  "ICE06|a sequence table without its Condition column||DROP TABLE \`AdminUISequence\`;;CREATE TABLE \`AdminUISequence\` (\`Action\` CHAR(72) NOT NULL, \`Sequence\` SHORT PRIMARY KEY \`Action\`)"
  "ICE12|a directory set by type 35 before CostFinalize||INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('MoveData', 35, 'Pellary_DIR', '[APPDIR]Moved\\');;INSERT INTO \`$IES\` (\`Action\`, \`Sequence\`) VALUES ('MoveData', 990)"
  "ICE27|an action that exists nowhere||INSERT INTO \`$IES\` (\`Action\`, \`Sequence\`) VALUES ('NoSuchAction', 1300)"
  "ICE27|InstallValidate after InstallInitialize||UPDATE \`$IES\` SET \`Sequence\` = 1550 WHERE \`Action\` = 'InstallValidate'"
  "ICE46|a condition naming Installed in the wrong case||UPDATE \`$IES\` SET \`Condition\` = 'NOT installed' WHERE \`Action\` = 'kelInit2Msi'"
  "ICE63|RemoveExistingProducts after a deferred action of the script||UPDATE \`$IES\` SET \`Sequence\` = 1503 WHERE \`Action\` = 'RemoveExistingProducts'"
  "ICE68|an immediate action marked no-impersonate||UPDATE \`CustomAction\` SET \`Type\` = 2049 WHERE \`Action\` = 'kelInit2Msi'"
  "ICE68|a property setter in the script||UPDATE \`CustomAction\` SET \`Type\` = 1075 WHERE \`Action\` = 'SetCopySource'"
  "ICE72|a DLL call in the advertisement||INSERT INTO \`AdvtExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('kelInit2Msi', 1100)"
  "ICE77|a deferred action after InstallFinalize||UPDATE \`$IES\` SET \`Sequence\` = 6650 WHERE \`Action\` = 'kelCopyFile'"
  "KEL01|a deferred action without its _Data||DELETE FROM \`$IES\` WHERE \`Action\` = 'kelCopyFile_Data'"
  "KEL01|data of one field for an action of two||UPDATE \`CustomAction\` SET \`Target\` = '[KEL_COPY_SOURCE]' WHERE \`Action\` = 'kelCopyFile_Data'"
  "KEL02|a setter after the _Data action that reads it||UPDATE \`$IES\` SET \`Sequence\` = 4060 WHERE \`Action\` = 'SetCopySource'"
  "KEL03|a DLL entry the DLL does not export||UPDATE \`CustomAction\` SET \`Target\` = 'kelCopyFileMsi' WHERE \`Action\` = 'kelCopyFile'"
  "KEL04|another DLL in the Binary row||stream $other"
  "KEL05|a directory read before CostFinalize||UPDATE \`$IES\` SET \`Sequence\` = 990 WHERE \`Action\` = 'kelReadSetupIni'"
  "KEL06|a password copied without HideTarget||UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Action\` = 'SetKelPassword'"
  "KEL06|a hidden deferred action without HideTarget||UPDATE \`CustomAction\` SET \`Type\` = 3073 WHERE \`Action\` = 'kelInstallWebServiceMsi'"
  "KEL06|hidden data missing from MsiHiddenProperties||UPDATE \`Property\` SET \`Value\` = 'CONSOLE_PASSWORD' WHERE \`Property\` = 'MsiHiddenProperties'"
  "KEL07|a value from the UI sequence not secure||DELETE FROM \`$IES\` WHERE \`Action\` = 'kelEncodePasswordMsi';;INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('kelEncodePasswordMsi', 1213);;UPDATE \`Property\` SET \`Value\` = 'OLDPRODUCTS' WHERE \`Property\` = 'SecureCustomProperties'"
  "KEL07|a private property set in the UI sequence, read in the execute sequence||DELETE FROM \`$IES\` WHERE \`Action\` = 'SetKelPassword';;INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('SetKelPassword', 1010)"
  "KEL08|a deferred action in the UI sequence||INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('kelCopyFile', 1300)"
  "KEL09|a sequence condition that ends in AND|kelInit2Msi: the condition \"NOT Installed AND\" does not parse: a value expected, found the end|UPDATE \`$IES\` SET \`Condition\` = 'NOT Installed AND' WHERE \`Action\` = 'kelInit2Msi'"
  "KEL09|a launch condition with an open literal|no closing quotation mark|INSERT INTO \`LaunchCondition\` (\`Condition\`, \`Description\`) VALUES ('VersionNT AND SMTP_SSL <> \"Yes', 'Needs Windows NT')"
  "KEL09|two values and no operator between|'OLDPRODUCTS' after a complete condition|UPDATE \`$IES\` SET \`Condition\` = 'NOT Installed OLDPRODUCTS' WHERE \`Action\` = 'kelReadSetupIni'"
  "KEL10|folder grants on NOT REMOVE, which a repair meets|kelSetPermissionsMsi: runs as the system account in a repair or a modify (condition \"NOT REMOVE\") with data from the secure KEL_USER, MIRROR_DISTRIB_DIR, MIRROR_INSTALL_DIR, MIRROR_LOGS_DIR, MIRROR_MIRROR_DIR, MIRROR_PACKAGES_DIR|UPDATE \`$IES\` SET \`Condition\` = 'NOT REMOVE' WHERE \`Action\` = 'kelSetPermissionsMsi';;UPDATE \`$IES\` SET \`Condition\` = 'NOT REMOVE' WHERE \`Action\` = 'kelSetPermissionsMsi_Data'"
  "KEL10|an unconditioned copy whose data takes a secure folder through a setter|kelCopyFile: runs as the system account in a repair or a modify (condition none) with data from the secure MIRROR_MIRROR_DIR, which|UPDATE \`$IES\` SET \`Condition\` = '' WHERE \`Action\` = 'kelCopyFile';;UPDATE \`$IES\` SET \`Condition\` = '' WHERE \`Action\` = 'kelCopyFile_Data';;UPDATE \`$IES\` SET \`Condition\` = '' WHERE \`Action\` = 'SetCopyTarget';;UPDATE \`CustomAction\` SET \`Target\` = '[MIRROR_MIRROR_DIR]readme.txt' WHERE \`Action\` = 'SetCopyTarget'"
  "KEL10|the mirror's rollback on NOT Installed OR REINSTALL|kelRollbackMirrorMsi: runs as the system account in a repair or a modify (condition \"NOT Installed OR REINSTALL\")|UPDATE \`$IES\` SET \`Condition\` = 'NOT Installed OR REINSTALL' WHERE \`Action\` = 'kelRollbackMirrorMsi';;UPDATE \`$IES\` SET \`Condition\` = 'NOT Installed OR REINSTALL' WHERE \`Action\` = 'kelRollbackMirrorMsi_Data'"
  "KEL11|a setter taken out of the sequence|CustomAction.kelCopyFile_Data: reads KEL_COPY_SOURCE, which nothing sets|DELETE FROM \`$IES\` WHERE \`Action\` = 'SetCopySource'"
  "KEL11|the Property row of a service name deleted|CustomAction.StopWeb_Data: reads KEL_WEB_SERVICE_NAME, which nothing sets|DELETE FROM \`Property\` WHERE \`Property\` = 'KEL_WEB_SERVICE_NAME'"
  "KEL11|a condition reading a switch nothing declares|InstallExecuteSequence.kelCopyFile: reads KEL_SKIP_COPY,|UPDATE \`$IES\` SET \`Condition\` = 'NOT Installed AND NOT KEL_SKIP_COPY' WHERE \`Action\` = 'kelCopyFile'"
  "warning KEL11|a read nothing sets, with a DLL of the product's own scheduled that may set it|CustomAction.kelCopyFile_Data: reads KEL_COPY_SOURCE, which nothing the check can read sets; unless OwnStep sets it|INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('OwnStep', 17, 'MainSetup', 'SetThings');;INSERT INTO \`$IES\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('OwnStep', 'NOT Installed', 1035);;DELETE FROM \`$IES\` WHERE \`Action\` = 'SetCopySource'"
  "warning KEL12|a service installed without its removal on rollback|kelInstallWebServiceMsi: installs the service [KEL_WEB_SERVICE_NAME] without its rollback pair: add a rollback copy of kelUninstallServiceMsi (|DELETE FROM \`$IES\` WHERE \`Action\` = 'UninstallWebOnRollback'"
  "warning KEL12|a service's stop on rollback scheduled after its installation|kelInstallServiceMsi: installs the service [KEL_MAIN_SERVICE_NAME] without its rollback pair: add a rollback copy of kelStopServiceMsi (|UPDATE \`$IES\` SET \`Sequence\` = 4060 WHERE \`Action\` = 'StopMainOnRollback'"
)
k=0
for entry in "${cases[@]}"; do
  IFS='|' read -r rule what text statements <<<"$entry"
  k=$((k + 1))
  broken="$work/broken-$k.msi"
  break_copy "$broken" "$statements" || fail "$what: msibuild could not break the copy"
  passed=yes
  check "$broken" >/dev/null 2>"$work/broken-$k.txt" || passed=no
  severity=error
  if [[ "$rule" == warning\ * ]]; then
    severity=warning rule="${rule#warning }"
    [ "$passed" = yes ] || fail "$what: a warning failed the check: $(cat "$work/broken-$k.txt")"
  else
    [ "$passed" = no ] || fail "$what: the check passed"
  fi
  grep -q "^$broken: $severity $rule: " "$work/broken-$k.txt" \
    || fail "$what: no $severity $rule in: $(cat "$work/broken-$k.txt")"
  [ -z "$text" ] || grep "^$broken: $severity $rule: " "$work/broken-$k.txt" | grep -qF -- "$text" \
    || fail "$what: no line of $rule holds '$text' in: $(cat "$work/broken-$k.txt")"
done

# The source line of a row from --origins, the package for a row it lacks.
origins="$work/origins.json"
printf '{"CustomAction.StopWeb_Data": ["Product.wxs", 42], "Binary.KelUtil": ["KelUtil.wxs", 29]}\n' > "$origins"
break_copy "$work/origins.msi" "DELETE FROM \`Property\` WHERE \`Property\` = 'KEL_WEB_SERVICE_NAME'" \
  || fail "msibuild could not break the copy for --origins"
check "$work/origins.msi" --origins "$origins" >/dev/null 2>"$work/origins.txt" && fail "--origins: the check passed"
grep -qx 'Product.wxs(42): error KEL11: CustomAction.StopWeb_Data: reads KEL_WEB_SERVICE_NAME, which nothing sets: .*' \
  "$work/origins.txt" || fail "--origins: no line of Product.wxs(42) in: $(cat "$work/origins.txt")"
grep -q "^$work/origins.msi: error KEL11: CustomAction.UninstallWeb_Data: " "$work/origins.txt" \
  || fail "--origins: a row the map lacks does not name the package: $(cat "$work/origins.txt")"
printf '["not", "a map"]\n' > "$work/bad-origins.json"
status=0
check "$good" --origins "$work/bad-origins.json" >/dev/null 2>"$work/bad-origins.txt" || status=$?
[ "$status" = 2 ] && grep -q "origins" "$work/bad-origins.txt" \
  || fail "--origins: a JSON list was taken (exit $status): $(cat "$work/bad-origins.txt")"
# The author's product built as ./kel package builds it: with its
# install-time actions on NOT Installed it passes; with the one that writes
# Setup.ini (its data takes the secure MIRROR_*_DIR) on NOT REMOVE, or on
# nothing, the build stops with KEL10.
cp "$build/bin/kelExitWith.exe" "$work/"
printf 'readme\r\n' > "$work/readme.txt"
builder="$(realpath "$source_dir/packaging/wixl_build.py")" built_dll="$(realpath "$dll")"
author() {
  (cd "$work" && python3 "$builder" --dll "$built_dll" -o "$1.msi" "$1.wxs") >"$work/$1.txt" 2>&1
}
cp "$source_dir/tests/package/AuthorProduct.wxs" "$work/Author.wxs"
author Author || fail "the author's product fails: $(cat "$work/Author.txt")"
for condition in 'NOT REMOVE' ''; do
  sed -e "s|\(Action=\"kelCreateSetupIni[^>]*>\)NOT Installed<|\1$condition<|" \
    "$source_dir/tests/package/AuthorProduct.wxs" > "$work/AuthorRepair.wxs"
  [ "$(grep -c "kelCreateSetupIni.*>$condition</Custom>" "$work/AuthorRepair.wxs")" = 2 ] \
    || fail "could not condition kelCreateSetupIni '$condition'"
  if author AuthorRepair; then
    fail "the author's product with kelCreateSetupIni on '$condition' was built"
  fi
  grep -q ": error KEL10: InstallExecuteSequence.kelCreateSetupIni: .*(condition ${condition:+\"}${condition:-none}${condition:+\"}) with data from the secure .*MIRROR_MIRROR_DIR" \
    "$work/AuthorRepair.txt" || fail "kelCreateSetupIni on '$condition': no KEL10 in $(cat "$work/AuthorRepair.txt")"
done

echo "msi check test: the sample passes; ${#cases[@]} broken copies fail (or warn), each with its rule; --origins names the source lines; the author's product stops on KEL10 when an install-time action may run in a repair"
