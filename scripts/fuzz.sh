#!/usr/bin/env bash
# Builds the fuzzers with clang (in build-fuzz/) and runs each for SECONDS (default 60) from
# its seed corpus in fuzz/corpus/.  Fails when a fuzzer finds a crash, a leak, undefined
# behaviour, a time-out or excessive memory use; the input that did it is kept in
# build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
build=build-fuzz

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DNOTAR2_FUZZ=ON -DNOTAR2_BUILD_TESTS=OFF -DNOTAR2_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "$(nproc)" --target notar2_fuzzers

mkdir -p "$build/findings"
status=0
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    fuzzer="$build/bin/notar2_fuzz_$name"
    work="$build/corpus/$name"
    mkdir -p "$work"
    echo "== $name: ${seconds}s"
    # One worker: the engine keeps process-wide state and signs one request at a time.
    # Leaks are looked for after every input that allocates more than it frees; the check
    # at exit is left out, as LeakSanitizer's tracer now and then hangs there for good.  The
    # outer time-out bounds the run all the same.
    rc=0
    ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        timeout --kill-after=10 $((seconds + 300)) \
        "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
            "$work" "$corpus" > "$build/findings/$name.log" 2>&1 || rc=$?
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        if grep -q '^Done [0-9]* runs' "$build/findings/$name.log"; then
            echo "$name: finished fuzzing, then stopped at exit after $((seconds + 300)) s"
        else
            echo "$name: stopped after $((seconds + 300)) s, see $build/findings/$name.log"
            tail -40 "$build/findings/$name.log"
            status=1
        fi
    elif [ "$rc" -ne 0 ]; then
        echo "$name: finding, see $build/findings/$name.log"
        tail -40 "$build/findings/$name.log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/findings/$name.log" || true
done
exit $status
