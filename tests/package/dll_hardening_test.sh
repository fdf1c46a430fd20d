#!/usr/bin/env bash
# The shipped DLL as a security review of elevated binaries reads its PE
# file: address-space randomisation, no-execute data, no SEH handler, the
# stack guard, no shared or writable code sections, no banned functions, a
# version resource; and stripped, with its symbols beside it, no time stamp
# and no build path in either.
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
dll="$build/bin/KelUtil.dll"
symbols="$build/bin/KelUtil.dll.debug"
objdump=i686-w64-mingw32-objdump
fail() { echo "dll hardening: $*" >&2; exit 1; }
[ -f "$dll" ] && [ -f "$symbols" ] || fail "build first: no $dll or $symbols"

facts="$(python3 "$source_dir/tests/package/pe_file.py" "$dll")"
fact() { awk -v k="$1" '$1 == k { print $2; exit }' <<<"$facts"; }
has_flag() { (( ($(fact dll_characteristics) & $1) != 0 )); }

# ASLR: DYNAMIC_BASE, and the relocations that let the loader move it.
has_flag 0x40 || fail "not DYNAMIC_BASE"
(( ($(fact characteristics) & 0x1) == 0 )) || fail "relocations stripped (IMAGE_FILE_RELOCS_STRIPPED)"
grep -q '^directory basereloc ' <<<"$facts" || fail "no base relocation directory"
# DEP: NX_COMPAT.
has_flag 0x100 || fail "not NX_COMPAT"
# SEH: marked NO_SEH, and no code registers a handler (a write to fs:[0],
# the head of the thread's handler list). The pattern is first shown to
# find such a write as objdump prints it.
seh_write=',%fs:(0x0)?$'
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'push %%fs:0\nmovl %%esp, %%fs:0\n' | i686-w64-mingw32-as -o "$probe/seh.o" -
$objdump -d "$probe/seh.o" | grep -qE "$seh_write" || fail "the fs:[0] pattern does not find a handler's registration"
has_flag 0x400 || fail "not NO_SEH"
disassembly="$($objdump -d "$dll")"
if grep -E "$seh_write" <<<"$disassembly"; then fail "code writes fs:[0]: it registers an SEH handler"; fi

# Sections: none shared (IMAGE_SCN_MEM_SHARED), none writable and executable.
while read -r _ name flags _; do
  (( (flags & 0x10000000) == 0 )) || fail "section $name is shared"
  (( (flags & 0xA0000000) != 0xA0000000 )) || fail "section $name is writable and executable"
done < <(grep '^section ' <<<"$facts")

# Stack protection: the entry point is the one that seeds the guard; the
# guard is data of the DLL; every action checks it, itself or in a function
# it calls, and every check reads the guard before it calls the failure
# routine.
names="$(i686-w64-mingw32-nm -n "$symbols")"
address_of() { awk -v s="$1" '$3 == s { print "0x" $1; exit }' <<<"$names"; }
entry="$(address_of _KelDllEntry@12)" guard="$(address_of ___stack_chk_guard)"
failure="$(address_of ___stack_chk_fail)"
[ -n "$entry" ] && [ -n "$guard" ] && [ -n "$failure" ] || fail "the symbols lack the entry point, the guard or its failure routine"
(( $(fact entry) == entry )) || fail "the entry point is $(fact entry), not KelDllEntry ($entry)"
awk -v s=___stack_chk_guard '$3 == s && $2 == "D" { found = 1 } END { exit !found }' <<<"$names" \
  || fail "the guard is not initialised data of the DLL"
python3 - "$guard" "$failure" "$source_dir/src/exports.def" <(printf '%s\n' "$names") <(printf '%s\n' "$disassembly") <<'PY'
import bisect, re, sys
guard, failure = int(sys.argv[1], 16), int(sys.argv[2], 16)
exports = [l.split()[0] for l in open(sys.argv[3]).read().split("EXPORTS", 1)[1].split("\n") if l.strip()]
functions = sorted((int(a, 16), n) for a, t, n in (l.split() for l in open(sys.argv[4]) if len(l.split()) == 3)
                   if t in "Tt" and not n.startswith("."))
starts = [a for a, _ in functions]
body = {}
for line in open(sys.argv[5]):
    m = re.match(r"^([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*(.*)$", line.rstrip("\n"))
    if not m:
        continue
    k = bisect.bisect_right(starts, int(m.group(1), 16)) - 1
    if k >= 0:
        body.setdefault(functions[k][1], []).append(m.group(2))
def calls(name):
    return {int(t, 16) for i in body.get(name, []) for t in re.findall(r"^call\s+0x([0-9a-f]+)$", i)}
def reads_guard(name):
    return any(f"0x{guard:x}" in i and not i.startswith("call") for i in body.get(name, []))
checking = {n for n in body if failure in calls(n)}
if not checking:
    sys.exit("dll hardening: no function checks the stack guard")
unread = sorted(n for n in checking if not reads_guard(n))
if unread:
    sys.exit(f"dll hardening: calls of the failure routine without a guard check: {unread}")
by_address = {a: n for a, n in functions}
unguarded = [e for e in exports
             if f"_{e}@4" not in checking and not any(by_address.get(c) in checking for c in calls(f"_{e}@4"))]
if unguarded:
    sys.exit(f"dll hardening: actions that never check the stack guard: {unguarded}")
print(f"dll hardening: {len(checking)} functions check the stack guard, every action among them or their callers")
PY

# Banned functions (the SDL's list of unbounded copies and formats): none imported.
banned='^(strcpy|strcat|sprintf|vsprintf|swprintf|vswprintf|wcscpy|wcscat|strncpy|strncat|wcsncpy|wcsncat|gets|_getws|_snprintf|_snwprintf|_vsnprintf|_vsnwprintf|_mbscpy|_mbscat|_tcscpy|_tcscat|lstrcpy[AW]?|lstrcat[AW]?|lstrcpyn[AW]?|lstrncat|StrCpy[AW]?|StrCat[AW]?|StrCpyN[AW]?|StrNCpy[AW]?|StrCatBuff[AW]?|StrNCat[AW]?|wsprintf[AW]?|wvsprintf[AW]?|wnsprintf[AW]?|wvnsprintf[AW]?|_itoa|_itow|_ltoa|_ultoa|IsBadReadPtr|IsBadWritePtr|IsBadCodePtr|IsBadStringPtr[AW]?)$'
imported="$($objdump -p "$dll" | awk '/DLL Name:/ { t = 1; next } t && /^\t[0-9a-f]+\t/ { print $3 }')"
[ -n "$imported" ] || fail "no imported functions read"
if bad="$(grep -E "$banned" <<<"$imported")"; then fail "imports banned functions: $(echo $bad)"; fi

# The version resource (its fields are read back under Wine).
grep -qx 'resource_type 16' <<<"$facts" || fail "no version resource (RT_VERSION)"

# Stripped, its symbols beside it under the name and CRC its debug link gives.
[ "$(fact symbols)" = 0 ] || fail "COFF symbols left in the DLL"
if grep -E '^section \.(debug|zdebug)' <<<"$facts"; then fail "debug sections left in the DLL"; fi
link="$(grep '^debuglink ' <<<"$facts")" || fail "no .gnu_debuglink section"
crc="$(python3 -c 'import sys, zlib; print("0x%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$symbols")"
[ "$link" = "debuglink KelUtil.dll.debug $crc" ] || fail "debug link '$link', not KelUtil.dll.debug $crc"
# A crash address as Windows logs it (the fault offset from the DLL's
# start) becomes a function and line, as docs/development.md says.
offset=$(( entry - $(fact image_base) ))
where="$(i686-w64-mingw32-addr2line -f -C -e "$symbols" "$(printf '0x%x' $(( $(fact image_base) + offset )))")"
grep -qx 'KelDllEntry@12' <<<"$where" && grep -qE '^/kelutil/src/runtime/dll_entry\.cpp:[0-9]+$' <<<"$where" \
  || fail "addr2line gives '$where' for the entry point"

# Reproducible: no time stamp (or SOURCE_DATE_EPOCH's), no build path.
[ "$(fact timestamp)" = 0 ] || [ "$(fact timestamp)" = "${SOURCE_DATE_EPOCH:-}" ] \
  || fail "time stamp $(fact timestamp) in the PE header"
for file in "$dll" "$symbols"; do
  for path in "$source_dir" "$build"; do
    if grep -qaF "$path" "$file"; then fail "$(basename "$file") holds the build path $path"; fi
  done
done
echo "dll hardening: DYNAMIC_BASE with relocations, NX_COMPAT, NO_SEH and no handler, guarded, no shared or writable code, no banned imports, version resource, stripped with its symbols beside it, no time stamp or path"
