#!/usr/bin/env bash
# A product conditioned as docs/packaging.md says (RepairProduct.wxs) along
# its whole life, as "./kel package" builds it: installed (its installation
# actions run, the one folder granted without a refused line), repaired by
# a user who puts secure properties of their own on the command line (none
# of the installation actions runs; the repair's own action does, with the
# recorded folder), upgraded (the old version's removal, which Wine runs
# without UPGRADINGPRODUCTCODE, leaves the service alone) and removed (the
# service goes).
#
# Wine unlike Windows: "msiexec /fa" fails here (the page says so, and this
# test sees it); a repair is "/i {ProductCode} REINSTALL=ALL". Wine hands
# every command-line property to the script, Windows only the secure ones.
source "$(dirname "$0")/lib.sh"
package_init "$1" "$2" repair

service=KelRepairTest
printf 'readme of the repair test\r\n' > "$work/readme.txt"
for version in 1.0.0 1.0.1; do
  (cd "$work" && python3 "$source_dir/packaging/wixl_build.py" --dll "$build/bin/KelUtil.dll" -o "$work/repair-$version.msi" \
     -D Version=$version "$source_dir/tests/package/RepairProduct.wxs") >"$work/build-$version.txt" 2>&1 \
    || { cat "$work/build-$version.txt" >&2; fail "RepairProduct.wxs $version did not build"; }
done
v1="$(winpath "$work/repair-1.0.0.msi")" v2="$(winpath "$work/repair-1.0.1.msi")"

app="$work/app"
W="$(winpath "$app")"
leftovers() {
  "$run" msiexec /x "$v2" /qn >/dev/null 2>&1 || true
  "$run" msiexec /x "$v1" /qn >/dev/null 2>&1 || true
  "$run" sc delete "$service" >/dev/null 2>&1 || true
}
trap leftovers EXIT
leftovers

product_code() { grep -o 'Property(S): ProductCode = {[^}]*}' <<<"$log_text" | head -1 | cut -d' ' -f4; }
ran() { grep -q "^Action start [0-9:]*: $1\.$" <<<"$log_text"; }

# 1. The installation: its actions run; one folder granted, nothing refused.
msiexec_log install /i "$v1" "APPDIR=$W\\"
code="$(product_code)"
[ -n "$code" ] || fail "install: no ProductCode in the log"
for action in GrantAppFolder SetCopyTarget kelCopyFile; do
  ran "$action" || fail "install: $action did not run"
done
if grep -q "GrantFolderAccess" <<<"$log_text"; then fail "install: $(grep GrantFolderAccess <<<"$log_text")"; fi
cmp -s "$app/readme-copy.txt" "$work/readme.txt" || fail "install: kelCopyFile did not copy the readme"
"$run" sc create "$service" binPath= "$(winpath "$build/bin/kelExitWith.exe") 0" >/dev/null \
  || fail "could not create the service $service"

# 2. Repairs. Wine's "/fa" fails with the package and with the product code.
status=0
"$run" msiexec /fa "$v1" /qn >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "msiexec /fa with the package succeeded under Wine: the page says it fails"
status=0
"$run" msiexec /fa "$code" /qn >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "msiexec /fa with the product code succeeded under Wine: the page says it fails"
# A repair with the secure properties a normal user may type: none of the
# installation actions runs, so nothing acts on them.
hostile="$work/hostile"
mkdir -p "$hostile"
msiexec_log repair /i "$code" REINSTALL=ALL REINSTALLMODE=omus "KEL_USER=Everyone" \
  "KEL_COPY_TARGET=$(winpath "$hostile")\\planted.txt"
grep -q "Property(S): Installed = 1" <<<"$log_text" || fail "repair: Installed is not 1"
for action in GrantAppFolder_Data GrantAppFolder SetCopySource SetCopyTarget kelCopyFile_Data kelCopyFile; do
  if ran "$action"; then fail "repair: the installation action $action ran"; fi
done
[ ! -e "$hostile/planted.txt" ] || fail "repair: kelCopyFile wrote where the user's KEL_COPY_TARGET pointed"
ran RepairCopy || fail "repair: the repair's own action did not run"
cmp -s "$app/readme-repaired.txt" "$work/readme.txt" || fail "repair: RepairCopy did not copy into the recorded folder"

# 3. The upgrade: the new version's installation actions run; the old
#    version's removal (no UPGRADINGPRODUCTCODE under Wine) keeps the service.
rm -f "$app/readme-copy.txt"
msiexec_log upgrade /i "$v2"
ran kelCopyFile || fail "upgrade: the new version's kelCopyFile did not run"
[ -f "$app/readme-copy.txt" ] || fail "upgrade: the new version's copy is missing"
[ "$(service_state "$service")" != absent ] || fail "upgrade: the old version's removal deleted the service"

# 4. The removal of the installed version: the service goes.
msiexec_log remove /x "$v2"
ran kelUninstallServiceMsi || fail "remove: kelUninstallServiceMsi did not run"
[ "$(service_state "$service")" = absent ] || fail "remove: the service $service is still there"
[ ! -e "$app/readme.txt" ] || fail "remove: the product's files are still there"
echo "package test: the product of the pages was installed, repaired with hostile properties, upgraded and removed"
