#!/usr/bin/env bash
# Shows how our tool's time and peak memory grow with its input: signs and verifies
# enveloped documents of about 2, 20 and 200 MB and enveloping files of 50, 500 and 2000 MB,
# prints each run's median and, per job, the least-squares slope per MB, the intercept (the
# fixed cost) and the largest departure of a measurement from that line.
#
#   bash bench/scaling.sh [BUILD_DIR] [RUNS]        (defaults: build-perf, 1)
#
# NOTAR2_BENCH_ENVELOPED_MB and NOTAR2_BENCH_ENVELOPING_MB change the sizes (space-separated
# lists), NOTAR2_BENCH_TMP the folder the inputs are made in (/tmp).  The largest enveloping
# file needs about 2.4 times its size on disk for itself and its signature.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
build=$(cd "${1:-$root/build-perf}" && pwd)
runs=${2:-1}
notar2="$build/bin/notar2"
read -r -a enveloped_mb <<< "${NOTAR2_BENCH_ENVELOPED_MB:-2 20 200}"
read -r -a enveloping_mb <<< "${NOTAR2_BENCH_ENVELOPING_MB:-50 500 2000}"
for tool in "$notar2" /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench/scaling.sh: $tool is missing" >&2; exit 1; }
done

tmp=${NOTAR2_BENCH_TMP:-/tmp}
work=$(mktemp -d "$tmp/notar2-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" NOTAR2_STORE_DIR="$work/store" NOTAR2_REGISTRY="$work/registry" NOTAR2_UI=none
make_test_store "$notar2"

echo "== machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); $runs runs per size"
echo "== notar2: $("$notar2" version | head -n 1)"

# Runs one job at one size RUNS times; prints "MB seconds MiB" of the medians.
run_size() {  # NAME MB COMMAND
    rm -f "times.$1.$2"
    for ((run = 1; run <= runs; run++)); do
        measure "times.$1.$2" "$3"
    done
    awk -v mb="$2" -v us="$(median "times.$1.$2" 1)" -v kib="$(median "times.$1.$2" 2)" \
        'BEGIN {printf "%s %.3f %.0f\n", mb, us / 1e6, kib / 1024}' >> "points.$1"
}

jobs=()
for mb in "${enveloped_mb[@]}"; do
    records_document $((mb * 12800)) > "doc$mb.xml"
    real_mb=$(stat -c %s "doc$mb.xml" | awk '{printf "%.1f", $1 / 1048576}')
    run_size "sign-enveloped" "$real_mb" "$notar2 sign -t enveloped -n 'X;' -o sig$mb.xml doc$mb.xml"
    run_size "verify-enveloped" "$real_mb" "$notar2 verify sig$mb.xml"
    rm -f "doc$mb.xml" "sig$mb.xml"
done
jobs+=(sign-enveloped verify-enveloped)
for mb in "${enveloping_mb[@]}"; do
    head -c "${mb}M" /dev/urandom > "data$mb.bin"
    run_size "sign-enveloping" "$mb" "$notar2 sign -t enveloping -o sig$mb.xml data$mb.bin"
    rm -f "data$mb.bin"
    run_size "verify-enveloping" "$mb" "$notar2 verify sig$mb.xml"
    rm -f "sig$mb.xml"
done
jobs+=(sign-enveloping verify-enveloping)

echo
echo "Medians of $runs runs (time in seconds, peak memory in MiB)."
echo
printf '| %-17s | %6s | %8s | %8s | %8s | %8s |\n' job MB s MiB "s/MB" "MiB/MB"
printf '|%s|%s|%s|%s|%s|%s|\n' ------------------- -------: ---------: ---------: ---------: ---------:
for job in "${jobs[@]}"; do
    awk -v job="$job" '{printf "| %-17s | %6.1f | %8.3f | %8.0f | %8.4f | %8.2f |\n",
                        job, $1, $2, $3, $2 / $1, $3 / $1}' "points.$job"
done
echo
echo "Least-squares lines (y = slope x MB + intercept) and the largest departure from them:"
echo
printf '| %-17s | %10s | %8s | %9s | %10s | %8s | %9s |\n' \
    job "s per MB" "s fixed" "s off" "MiB per MB" "MiB fixed" "MiB off"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ------------------- -----------: ---------: ----------: \
    -----------: ----------: ----------:
for job in "${jobs[@]}"; do
    awk -v job="$job" '
        function fit(col,    i, sx, sy, sxx, sxy, d) {
            for (i = 1; i <= n; i++) {
                sx += x[i]; sy += v[col, i]; sxx += x[i] * x[i]; sxy += x[i] * v[col, i]
            }
            d = n * sxx - sx * sx
            slope = d != 0 ? (n * sxy - sx * sy) / d : 0
            intercept = (sy - slope * sx) / n
            off = 0
            for (i = 1; i <= n; i++) {
                e = v[col, i] - (slope * x[i] + intercept)
                if (e < 0) e = -e
                if (v[col, i] > 0 && e / v[col, i] > off) off = e / v[col, i]
            }
        }
        {n++; x[n] = $1; v[2, n] = $2; v[3, n] = $3}
        END {
            fit(2); ts = slope; ti = intercept; to = off
            fit(3)
            printf "| %-17s | %10.5f | %8.3f | %8.1f%% | %10.3f | %9.0f | %8.1f%% |\n",
                   job, ts, ti, to * 100, slope, intercept, off * 100
        }' "points.$job"
done
