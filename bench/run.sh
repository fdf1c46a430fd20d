#!/usr/bin/env bash
# Prints the DLL's size report, builds the benchmarks without sanitizers,
# runs them and prints the ratio of our MD5 throughput to OpenSSL's.
# Usage: run.sh NATIVE_BUILD WIN_BUILD
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$top/build/bench"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_SANITIZE=OFF >/dev/null
fi
# The DLL's size first: it is quick, and what follows takes minutes.
bash "$top/bench/dll_size.sh" "$2"
cmake --build "$dir" --target kel_bench >/dev/null
out="$dir/codec_bench.json"
# Interleaved repetitions: the machine is shared, so both MD5s see the same load.
"$dir/bench/kel_bench" --benchmark_repetitions="${KEL_BENCH_REPETITIONS:-5}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def rate(name):
    return runs[name + "_median"]["bytes_per_second"]
md5 = {who: runs[f"Md5{who}/min_time:1.000/manual_time_median"] for who in ("Kel", "OpenSsl")}
kel, ssl = md5["Kel"]["bytes_per_second"], md5["OpenSsl"]["bytes_per_second"]
print(f"MD5: {kel / 2**20:.0f} MiB/s, OpenSSL {ssl / 2**20:.0f} MiB/s, ratio {kel / ssl:.3f} (goal 0.95)")
# A block's 64 steps chain 4 (G, H) or 5 (F, I) operations each: 288 cycles for 64 bytes.
kelCycles, sslCycles = md5["Kel"]["cycles_per_byte"], md5["OpenSsl"]["cycles_per_byte"]
print(f"MD5: {kelCycles:.3f} cycles/byte, OpenSSL {sslCycles:.3f}, ratio {sslCycles / kelCycles:.3f} "
      f"(the chain allows 4.50)")
print(f"base64: encode {rate('Base64Encode') / 2**20:.0f} MiB/s, decode {rate('Base64Decode') / 2**20:.0f} MiB/s")
PY
# The mirror package's file work under Wine: folder removal against Wine's
# rd, file digest against the native md5sum.
cmake --build "$2" --target mirror_bench >/dev/null
bash "$top/bench/wine_bench.sh" "$2"
