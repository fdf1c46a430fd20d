#!/usr/bin/env bash
# strip-dll.sh OBJCOPY LINKED STRIPPED SYMBOLS: the DLL as it ships, from the
# DLL as linked: its debug information into SYMBOLS, the DLL without it
# into STRIPPED, with a debug link naming SYMBOLS (file name and CRC).
# objcopy writes a time stamp into the PE header it rewrites: the one of
# SOURCE_DATE_EPOCH, or none (0), so that two builds of a commit agree.
set -euo pipefail
objcopy="$1" linked="$2" stripped="$3" symbols="$4"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || { echo "strip-dll: SOURCE_DATE_EPOCH must be seconds since 1970" >&2; exit 1; }
mkdir -p "$(dirname "$stripped")" "$(dirname "$symbols")"
"$objcopy" --only-keep-debug "$linked" "$symbols"
"$objcopy" --strip-all --add-gnu-debuglink="$symbols" "$linked" "$stripped"
