#!/usr/bin/env bash
# The DLL as a package embeds it: every action of exports.def exported
# undecorated, only system DLLs imported, and small.
set -euo pipefail
build="$1"
source_dir="$2"
dll="$build/bin/KelUtil.dll"
fail() { echo "dll shape: $*" >&2; exit 1; }

dump="$(i686-w64-mingw32-objdump -p "$dll")"
exported="$(awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}' <<<"$dump" | sort)"
listed="$(awk 'f&&NF{print $1} /^EXPORTS/{f=1}' "$source_dir/src/exports.def" | sort)"
[ -n "$listed" ] || fail "exports.def lists nothing"
[ "$exported" = "$listed" ] || fail "exports differ from exports.def: $(diff <(echo "$listed") <(echo "$exported") | tr '\n' ' ')"
grep -E '@[0-9]+$|^_' <<<"$exported" && fail "decorated export names"

allowed='^(kernel32|advapi32|user32|shell32|shlwapi|wininet|msi|msvcrt|ole32|oleaut32|version)\.dll$'
imports="$(awk '/DLL Name:/{print tolower($3)}' <<<"$dump")"
bad="$(grep -v -E "$allowed" <<<"$imports" || true)"
[ -z "$bad" ] || fail "imports DLLs that a plain Windows may lack: $bad"

size=$(stat -c %s "$dll")
[ "$size" -lt 307200 ] || fail "$size bytes, more than 300 KB"
echo "dll shape: $(wc -l <<<"$exported") exports, imports $(echo $imports), $size bytes"
