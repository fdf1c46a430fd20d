#!/usr/bin/env bash
# Builds the test package around the built KelUtil.dll, installs it with
# Wine's msiexec, checks the log for the actions' work, and removes it.
set -euo pipefail
build="$1"
source_dir="$2"
work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"
echo "installed by the package test" > "$work/marker.txt"
# wixl takes source files relative to the folder it runs in.
cp "$build/bin/KelUtil.dll" "$work/"
(cd "$work" && wixl -a x86 -D BinDir=. -D WorkDir=. -o KelTest.msi "$source_dir/tests/package/KelTest.wxs")

run="$build/wine-run.sh"
msi="Z:${work//\//\\}\\KelTest.msi"
log="$work/install.log"
logw="Z:${log//\//\\}"

fail() { echo "package test: $*" >&2; exit 1; }
# Verbose installer logs are UTF-16 or ANSI depending on the writer: read both.
text() {
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then iconv -f UTF-16LE -t UTF-8 "$1"; else cat "$1"; fi
}
expect() { grep -qF -- "$2" <<<"$1" || fail "the log lacks: $2"; }

status=0
"$run" msiexec /i "$msi" PROXY_PORT=70000 /qn /l*v "$logw" || status=$?
[ -f "$log" ] || fail "msiexec wrote no log (exit $status)"
install_log="$(text "$log")"
[ "$status" -eq 0 ] || { echo "$install_log" | tail -40 >&2; fail "install exited $status"; }
expect "$install_log" "Action ended"
expect "$install_log" "CheckSmtp. Return value 1."
expect "$install_log" "CheckProxy. Return value 1."
expect "$install_log" "Property(S): SMTP_VERDICT_SEEN = yes"
expect "$install_log" "Property(S): PROXY_VERDICT_SEEN = yes"

"$run" msiexec /x "$msi" /qn /l*v "Z:${work//\//\\}\\remove.log" || fail "removal exited $?"
echo "package test: installed and removed, actions ran"
