#!/usr/bin/env bash
# packaging/msi_check.py on the built sample: the good package passes, and a
# copy broken in one way fails with that way's rule, for each rule.
set -euo pipefail
build="$1"
source_dir="$2"
source "$(dirname "$0")/sample_package.sh"
fail() { echo "msi check test: $*" >&2; exit 1; }
sample_package "$build" "$source_dir" msi-check
good="$sample_msi"
dll="$build/bin/KelUtil.dll"
check() { python3 "$source_dir/packaging/msi_check.py" "$1" --dll "$dll"; }
check "$good" >/dev/null 2>"$work/good.txt" || fail "the sample fails: $(cat "$work/good.txt")"

# Another DLL than the built one, for the Binary row.
other="$work/other.dll"
cp "$dll" "$other"
printf 'changed' | dd of="$other" bs=1 seek=100 conv=notrunc status=none

IES=InstallExecuteSequence
# RULE|WHAT IS BROKEN|SQL statements separated by ";;" (or "stream FILE")
cases=(
  "ICE03|a DLL call names no Binary row|UPDATE \`CustomAction\` SET \`Source\` = 'NoSuchBinary' WHERE \`Action\` = 'kelInit2Msi'"
  "ICE03|a sequence number stored as text|DROP TABLE \`AdminUISequence\`;;CREATE TABLE \`AdminUISequence\` (\`Action\` CHAR(72) NOT NULL, \`Condition\` CHAR(255), \`Sequence\` CHAR(8) PRIMARY KEY \`Action\`)"
  "ICE06|a sequence table without its Condition column|DROP TABLE \`AdminUISequence\`;;CREATE TABLE \`AdminUISequence\` (\`Action\` CHAR(72) NOT NULL, \`Sequence\` SHORT PRIMARY KEY \`Action\`)"
  "ICE12|a directory set by type 35 before CostFinalize|INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('MoveData', 35, 'Pellary_DIR', '[APPDIR]Moved\\');;INSERT INTO \`$IES\` (\`Action\`, \`Sequence\`) VALUES ('MoveData', 990)"
  "ICE27|an action that exists nowhere|INSERT INTO \`$IES\` (\`Action\`, \`Sequence\`) VALUES ('NoSuchAction', 1300)"
  "ICE27|InstallValidate after InstallInitialize|UPDATE \`$IES\` SET \`Sequence\` = 1550 WHERE \`Action\` = 'InstallValidate'"
  "ICE46|a condition naming Installed in the wrong case|UPDATE \`$IES\` SET \`Condition\` = 'NOT installed' WHERE \`Action\` = 'kelInit2Msi'"
  "ICE63|RemoveExistingProducts after a deferred action of the script|UPDATE \`$IES\` SET \`Sequence\` = 1503 WHERE \`Action\` = 'RemoveExistingProducts'"
  "ICE68|an immediate action marked no-impersonate|UPDATE \`CustomAction\` SET \`Type\` = 2049 WHERE \`Action\` = 'kelInit2Msi'"
  "ICE68|a property setter in the script|UPDATE \`CustomAction\` SET \`Type\` = 1075 WHERE \`Action\` = 'SetCopySource'"
  "ICE72|a DLL call in the advertisement|INSERT INTO \`AdvtExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('kelInit2Msi', 1100)"
  "ICE77|a deferred action after InstallFinalize|UPDATE \`$IES\` SET \`Sequence\` = 6650 WHERE \`Action\` = 'kelCopyFile'"
  "KEL01|a deferred action without its _Data|DELETE FROM \`$IES\` WHERE \`Action\` = 'kelCopyFile_Data'"
  "KEL01|data of one field for an action of two|UPDATE \`CustomAction\` SET \`Target\` = '[KEL_COPY_SOURCE]' WHERE \`Action\` = 'kelCopyFile_Data'"
  "KEL02|a setter after the _Data action that reads it|UPDATE \`$IES\` SET \`Sequence\` = 4060 WHERE \`Action\` = 'SetCopySource'"
  "KEL03|a DLL entry the DLL does not export|UPDATE \`CustomAction\` SET \`Target\` = 'kelCopyFileMsi' WHERE \`Action\` = 'kelCopyFile'"
  "KEL04|another DLL in the Binary row|stream $other"
  "KEL05|a directory read before CostFinalize|UPDATE \`$IES\` SET \`Sequence\` = 990 WHERE \`Action\` = 'kelReadSetupIni'"
  "KEL06|a password copied without HideTarget|UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Action\` = 'SetKelPassword'"
  "KEL06|a hidden deferred action without HideTarget|UPDATE \`CustomAction\` SET \`Type\` = 3073 WHERE \`Action\` = 'kelInstallWebServiceMsi'"
  "KEL06|hidden data missing from MsiHiddenProperties|UPDATE \`Property\` SET \`Value\` = 'CONSOLE_PASSWORD' WHERE \`Property\` = 'MsiHiddenProperties'"
  "KEL07|a value from the UI sequence not secure|DELETE FROM \`$IES\` WHERE \`Action\` = 'kelEncodePasswordMsi';;INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('kelEncodePasswordMsi', 1213);;UPDATE \`Property\` SET \`Value\` = 'OLDPRODUCTS' WHERE \`Property\` = 'SecureCustomProperties'"
  "KEL07|a private property set in the UI sequence, read in the execute sequence|DELETE FROM \`$IES\` WHERE \`Action\` = 'SetKelPassword';;INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('SetKelPassword', 1010)"
  "KEL08|a deferred action in the UI sequence|INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('kelCopyFile', 1300)"
)
k=0
for entry in "${cases[@]}"; do
  IFS='|' read -r rule what statements <<<"$entry"
  k=$((k + 1))
  broken="$work/broken-$k.msi"
  cp "$good" "$broken"
  args=()
  if [[ "$statements" == stream\ * ]]; then
    args=(-a "Binary.KelUtil" "${statements#stream }")
  else
    while [ -n "$statements" ]; do
      args+=(-q "${statements%%;;*}")
      [[ "$statements" == *";;"* ]] && statements="${statements#*;;}" || statements=""
    done
  fi
  msibuild "$broken" "${args[@]}" || fail "$what: msibuild could not break the copy"
  if check "$broken" >/dev/null 2>"$work/broken-$k.txt"; then
    fail "$what: the check passed"
  fi
  grep -q "^msi check: $rule " "$work/broken-$k.txt" \
    || fail "$what: no $rule in: $(cat "$work/broken-$k.txt")"
done
echo "msi check test: the sample passes; ${#cases[@]} broken copies fail, each with its rule"
