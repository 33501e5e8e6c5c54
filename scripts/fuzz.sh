#!/usr/bin/env bash
# Builds the fuzzers with clang (in build-fuzz/) and runs each for SECONDS (default 60) from
# its seed corpus in fuzz/corpus/ (the verification and canonicalisation fuzzers also from the
# public vectors in tests/vectors/), as many at once as there are cores.  Fails when a fuzzer
# finds a crash, a leak, undefined behaviour, a time-out or excessive memory use; the input
# that did it is kept in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
build=build-fuzz
jobs=${NOTAR2_FUZZ_JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DNOTAR2_FUZZ=ON -DNOTAR2_BUILD_TESTS=OFF -DNOTAR2_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --parallel "$(nproc)" --target notar2_fuzzers

# Seeds made of the public vectors, with the leading bytes each fuzzer reads first: the key
# byte of the verification fuzzer (even: the certificate the document carries), the choice and
# subtree bytes of the canonicalisation one (inclusive, the whole document).  Left out: vectors
# that reference web resources (fuzzing never reaches beyond the machine), and those whose
# KeyInfo names X509IssuerName or X509SubjectName, on which the signature library leaks what
# no caller can free (tests/lsan.supp), which would be found again and again.
vector_seeds() {
    local name=$1 prefix=$2 file
    shift 2
    mkdir -p "$build/seeds/$name"
    for file in "$@"; do
        if [ "$(stat -c %s "$file")" -le 65536 ] &&
            ! grep -qE 'URI="(http|ftp)|X509IssuerName|X509SubjectName' "$file"; then
            { printf "$prefix"; cat "$file"; } > "$build/seeds/$name/$(basename "$file")"
        fi
    done
}
rm -rf "$build/seeds"
vector_seeds verify '\000' tests/vectors/{merlin-xmldsig-twenty-three,aleksey-xmldsig-01}/*.xml \
    tests/vectors/{phaos-xmldsig-three,xmldsig11-interop-2012}/*.xml
vector_seeds c14n_diff '\000\000' tests/vectors/merlin-c14n-three/c14n-*.txt \
    tests/vectors/merlin-exc-c14n-one/*.xml

# One fuzzer for the given time; its log in findings/NAME.log, its verdict in findings/NAME.rc.
run_fuzzer() {
    local name=$1 corpus=$2
    local fuzzer="$build/bin/notar2_fuzz_$name" work="$build/corpus/$name"
    local seeds=() rc=0
    [ -d "$build/seeds/$name" ] && seeds=("$build/seeds/$name")
    mkdir -p "$work"
    # One worker: the engine keeps process-wide state and signs one request at a time.
    # Leaks are looked for after every input that allocates more than it frees; the check
    # at exit is left out, as LeakSanitizer's tracer now and then hangs there for good.  The
    # outer time-out bounds the run all the same.
    ASAN_OPTIONS=detect_leaks=1:leak_check_at_exit=0:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        timeout --kill-after=10 $((seconds + 300)) \
        "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
            "$work" "$corpus" "${seeds[@]}" > "$build/findings/$name.log" 2>&1 || rc=$?
    echo "$rc" > "$build/findings/$name.rc"
}

mkdir -p "$build/findings"
names=()
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    names+=("$name")
    echo "== $name: ${seconds}s"
    run_fuzzer "$name" "$corpus" &
    # Each fuzzer keeps one core busy: no more at once than there are cores.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
done
wait

status=0
for name in "${names[@]}"; do
    rc=$(cat "$build/findings/$name.rc")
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
    echo "$name: $(grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' \
        "$build/findings/$name.log" | tr '\n' ' ')"
done
exit $status
