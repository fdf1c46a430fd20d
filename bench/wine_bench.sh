#!/usr/bin/env bash
# Speed of the mirror package's file work under Wine:
#  - DeleteFolderTree over 100 folders x 100 files, against Wine's own
#    "cmd /c rd /s /q" on the same tree in the same run (goal: ratio <= 1.0);
#  - mdaGenerateFromName over a 256 MiB package, against the native md5sum
#    of the same file (goal: ratio <= 1.05).
# Usage: wine_bench.sh WIN_BUILD. Works only below WIN_BUILD/bench-wine.
set -euo pipefail
win="$(cd "$1" && pwd)"
run="$win/wine-run.sh"
bench="$win/bin/mirror_bench.exe"
[ -x "$bench" ] || { echo "wine_bench: $bench is not built" >&2; exit 1; }
work="$win/bench-wine"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
rounds="${KEL_BENCH_REPETITIONS:-3}"
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

"$run" --init
# One tree: 100 folders of 100 small files each.
make_tree() {
  local root="$1"
  mkdir -p "$root"
  (cd "$root" && for d in $(seq -w 0 99); do
     mkdir "d$d"
     (cd "d$d" && for f in $(seq -w 0 99); do echo "file $f" > "f$f.txt"; done)
   done)
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

ours=(); theirs=(); empty=()
for k in $(seq 1 "$rounds"); do
  make_tree "$work/ours"; make_tree "$work/theirs"
  read -r o t e state < <("$run" "$bench" tree "$(winpath "$work/ours")" "$(winpath "$work/theirs")" | tr -d '\r')
  [ "$state" = removed ] || { echo "wine_bench: a tree was left behind" >&2; exit 1; }
  ours+=("$o"); theirs+=("$t"); empty+=("$e")
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
e=$(printf '%s\n' "${empty[@]}" | median)
python3 - "$o" "$t" "$e" <<'PY'
import sys
o, t, e = map(float, sys.argv[1:])
print(f"DeleteFolderTree 100x100: {o:.3f} s, cmd /c rd /s /q {t:.3f} s (of it cmd's start {e:.3f} s), "
      f"ratio {o / t:.3f} (goal 1.0); against rd alone {o / max(t - e, 1e-9):.3f}")
PY

# A 256 MiB package, read once so that both digests find it in the cache.
pkg="$work/package.exe"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$pkg"
md5sum "$pkg" >/dev/null
ours=(); theirs=(); want="$(md5sum "$pkg" | cut -d' ' -f1 | tr a-f A-F)"
for k in $(seq 1 "$rounds"); do
  read -r o status digest < <("$run" "$bench" digest "$(winpath "$pkg")" | tr -d '\r')
  [ "$status" = 0 ] && [ "$digest" = "$want" ] || { echo "wine_bench: wrong digest $status $digest" >&2; exit 1; }
  start=$(date +%s.%N); md5sum "$pkg" >/dev/null; end=$(date +%s.%N)
  ours+=("$o"); theirs+=("$(python3 -c "print($end - $start)")")
done
o=$(printf '%s\n' "${ours[@]}" | median); t=$(printf '%s\n' "${theirs[@]}" | median)
python3 - "$o" "$t" <<'PY'
import sys
o, t = map(float, sys.argv[1:])
mib = 256
print(f"mdaGenerateFromName 256 MiB under Wine: {o:.3f} s ({mib / o:.0f} MiB/s), native md5sum {t:.3f} s "
      f"({mib / t:.0f} MiB/s), ratio {o / t:.3f} (goal 1.05)")
PY
