#!/usr/bin/env bash
# Where the bytes of the shipping DLL go: each section's size, the file's
# total against its budget, and the largest functions and data (from the
# symbols beside it). A report, not a test: nothing fails on a size.
# Usage: dll_size.sh WIN_BUILD
set -euo pipefail
win="$(cd "$1" && pwd)"
dll="$win/bin/KelUtil.dll"
symbols="$win/bin/KelUtil.dll.debug"
[ -f "$dll" ] && [ -f "$symbols" ] || { echo "dll_size: build first" >&2; exit 1; }
budget=150000
i686-w64-mingw32-objdump -h "$dll" | python3 -c '
import sys
rows = []
for line in sys.stdin:
    p = line.split()
    if len(p) >= 7 and p[0].isdigit():
        rows.append((p[1], int(p[2], 16)))
print("KelUtil.dll sections (bytes of content; the file rounds each up to 512):")
for name, size in rows:
    print(f"  {name:16s} {size:8,d}")
'
size=$(stat -c %s "$dll")
echo "KelUtil.dll: $size bytes (budget $budget, $((budget - size)) to spare)"
echo "Largest functions and data:"
i686-w64-mingw32-nm --size-sort -S -C "$symbols" | awk '$3 ~ /^[TtDdRrBb]$/ && $4 !~ /^\./' | tail -12 | tac \
  | while read -r _ bytes _ name; do printf '  %8d  %s\n' "$((16#$bytes))" "$name"; done
