# Shared steps of the package tests (sourced): build a package from a WiX
# source around the built KelUtil.dll, run msiexec under Wine, read its log.
# Usage in a test:  source lib.sh; package_init "$@" NAME; build_package X.wxs; ...
# KEL_WINEARCH (win64 or win32, as for wine-run.sh) picks the kind of Windows.
set -euo pipefail

# package_init BUILD SOURCE NAME: sets build, source_dir, run, kind, prefix
# (the Wine prefix's folder) and a fresh work folder of this test and kind.
package_init() {
  build="$1"
  source_dir="$2"
  run="$build/wine-run.sh"
  kind="${KEL_WINEARCH:-win64}"
  prefix="$("$run" --prefix)" || fail "no Wine prefix for '$kind'"
  work="$build/package-$3-$kind"
  rm -rf "$work"
  mkdir -p "$work"
  echo "installed by the package test" > "$work/marker.txt"
  cp "$build/bin/KelUtil.dll" "$work/"
}

# Windows form of a Linux path (Z:\ is the Linux root).
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

fail() { echo "package test: $*" >&2; exit 1; }

# The Windows folder a package's ProgramFilesFolder names: a 32-bit package
# goes to the 32-bit program folder, which 64-bit Windows keeps apart.
program_files() {
  case "$kind" in
    win32) echo 'C:\Program Files' ;;
    *) echo 'C:\Program Files (x86)' ;;
  esac
}

# unixpath 'C:\...': the file of a C: path in the prefix.
unixpath() { local p="${1#[Cc]:}"; echo "$prefix/drive_c${p//\\//}"; }

# build_package SOURCE.wxs [-D NAME=VALUE ...]: makes $work/<name>.msi; the
# source refers to files in $work as ".", e.g. $(var.BinDir)/KelUtil.dll.
build_package() {
  local wxs="$1"; shift
  msi="$work/$(basename "$wxs" .wxs).msi"
  # wixl takes source files relative to the folder it runs in.
  (cd "$work" && wixl -a x86 -D BinDir=. -D WorkDir=. "$@" -o "$msi" "$source_dir/tests/package/$wxs") \
    || fail "wixl could not build $wxs"
}

# msiexec_log LOGNAME ARGS...: runs msiexec with a verbose log, sets $log_text.
msiexec_log() {
  local name="$1"; shift
  local log="$work/$name.log"
  local status=0
  "$run" msiexec "$@" /qn /l*v "$(winpath "$log")" || status=$?
  [ -f "$log" ] || fail "msiexec wrote no log (exit $status)"
  if [ "$(head -c 2 "$log" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    log_text="$(iconv -f UTF-16LE -t UTF-8 "$log")"
  else
    log_text="$(cat "$log")"
  fi
  if [ "$status" -ne 0 ]; then
    echo "$log_text" | tail -60 >&2
    fail "msiexec $* exited $status"
  fi
}

# expect TEXT: the last msiexec log holds TEXT.
expect() { grep -qF -- "$1" <<<"$log_text" || fail "the log lacks: $1"; }

# read_log FILE: sets $log_text from an msiexec log (UTF-16LE only with its mark).
read_log() {
  if [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    log_text="$(iconv -f UTF-16LE -t UTF-8 "$1")"
  else
    log_text="$(cat "$1")"
  fi
}

# msiexec_status LOGNAME STATUS ARGS...: runs msiexec as msiexec_log does and
# expects exit code STATUS (as the shell sees it: 1603 arrives as 67).
msiexec_status() {
  local name="$1" expected="$2"; shift 2
  local log="$work/$name.log"
  local status=0
  "$run" msiexec "$@" /qn /l*v "$(winpath "$log")" || status=$?
  [ -f "$log" ] || fail "msiexec wrote no log (exit $status)"
  read_log "$log"
  if [ "$status" -ne "$expected" ]; then
    echo "$log_text" | tail -60 >&2
    fail "msiexec $* exited $status, not $expected"
  fi
}

# service_state NAME: RUNNING, STOPPED, ... or "absent".
service_state() {
  local state
  state="$("$run" sc query "$1" </dev/null 2>/dev/null | tr -d '\r' | awk '/STATE/{print $4}' || true)"
  echo "${state:-absent}"
}
