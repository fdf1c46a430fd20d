#!/usr/bin/env bash
# A new author's own product (AuthorProduct.wxs, written from the embedding
# steps of docs/packaging.md alone) built as "./kel package PRODUCT.wxs" builds it: the fragment
# and the built DLL join it, After=/Before= are scheduled, the package check
# passes. msiexec installs it (its actions in the order scheduled, the data
# folder where its type-35 action moved it) and removes it.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" author

cp "$build/bin/kelExitWith.exe" "$work/"
printf 'readme of the author test\r\n' > "$work/readme.txt"
msi="$work/AuthorProduct.msi"
(cd "$work" && python3 "$source_dir/packaging/wixl_build.py" --dll "$build/bin/KelUtil.dll" -o "$msi" \
   "$source_dir/tests/package/AuthorProduct.wxs") >"$work/build.txt" 2>&1 \
  || { cat "$work/build.txt" >&2; fail "the author's product did not build"; }
grep -q '^msi check: AuthorProduct.msi passes' "$work/build.txt" || fail "the package check did not run: $(cat "$work/build.txt")"

app="$work/app"
W="$(winpath "$app")"
"$run" msiexec /x "$(winpath "$msi")" /qn "APPDIR=$W\\" >/dev/null 2>&1 || true

# in_order AFTER NAME...: from the line "Action start ...: AFTER." on, the log
# starts each NAME in this order.
in_order() {
  local from="$1"; shift
  awk -v from="$from" -v names="$*" '
    BEGIN { n = split(names, want, " "); k = 1; on = (from == "") }
    /^Action start [0-9:]+: / {
      name = $4; sub(/\.$/, "", name)
      if (!on) { if (name == from) on = 1; next }
      if (k <= n && name == want[k]) k++
    }
    END { if (k <= n) { print want[k]; exit 1 } }' <<<"$log_text"
}

msiexec_log install /i "$(winpath "$msi")" "APPDIR=$W\\"
# The immediate actions and the scheduling of the deferred ones, in order...
missing="$(in_order "" CostFinalize SetDataDir kelGetComputerFQDNMsi SetConsoleUrl SetConsoleSecureUrl SetDbMode \
  InstallFiles kelCreateSetupIni_Data kelCreateSetupIni SetCopySource SetCopyTarget kelCopyFile_Data kelCopyFile \
  SetFirstStartCommand FirstStart_Data FirstStart InstallFinalize)" || fail "install: $missing did not start in its place"
# ...and the installation script run by InstallFinalize.
missing="$(in_order InstallFinalize InstallFiles kelCreateSetupIni kelCopyFile FirstStart)" \
  || fail "install: the script did not run $missing in its place"
data="$app/ServiceData"
[ ! -e "$app/Data" ] || fail "install: the data folder stayed where the Directory table puts it"
want="$work/want.ini"
{ printf '\xff\xfe'; printf '[Web]\r\nURL=http://%s:8080/\r\nSecureURL=https://%s:8443/\r\n[Mirror]\r\nMirror=\r\nLogs=\r\nDistrib=\r\nPackages=\r\nInstall=\r\n[SQL]\r\nMode=Express\r\n' \
    "$(grep -o 'COMPUTER_FQDN = [^ ]*' <<<"$log_text" | head -1 | cut -d' ' -f3)" \
    "$(grep -o 'COMPUTER_FQDN = [^ ]*' <<<"$log_text" | head -1 | cut -d' ' -f3)" | iconv -f UTF-8 -t UTF-16LE; } > "$want"
cmp -s "$data/Setup.ini" "$want" || fail "install: Setup.ini in the moved data folder is $(od -c "$data/Setup.ini" 2>&1 | head -3)"
cmp -s "$data/readme.txt" "$work/readme.txt" || fail "install: the readme was not copied into the data folder"
grep -qxF "\"$W\\kelExitWith.exe\" 0 \"$W\\ServiceData\\first-start.txt\"" "$data/first-start.txt" \
  || fail "install: the first-start program got $(cat "$data/first-start.txt" 2>&1)"

# The installer keeps no folder chosen on the command line for the
# removal: it is given again.
msiexec_log remove /x "$(winpath "$msi")" "APPDIR=$W\\"
missing="$(in_order "" SetDataDir RemoveFiles kelRemoveDataFolderMsi_Data kelRemoveDataFolderMsi RemoveFolders)" \
  || fail "remove: $missing did not start in its place"
[ ! -e "$data" ] || fail "remove: the data folder holds $(ls -A "$data")"
[ ! -e "$app/readme.txt" ] || fail "remove: the product's files are still there"
echo "package test: the author's product was built, installed in the order scheduled and removed"
