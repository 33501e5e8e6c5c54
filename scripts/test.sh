#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer for a minute.  Fails when
# any test fails or a fuzzer finds anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure --parallel "$jobs"

bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNOTAR2_SANITIZE=ON \
    -DNOTAR2_BUILD_BENCHMARKS=OFF
# LeakSanitizer's tracer now and then crashes at exit in a test that passed ("Tracer caught
# signal 11"); a failure is therefore run once more, and only one that repeats counts.
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" --repeat until-pass:2

bash scripts/fuzz.sh "${NOTAR2_FUZZ_SECONDS:-60}"
