#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded tests with ThreadSanitizer,
# then each fuzzer for a minute.  Fails when any test fails or a fuzzer finds anything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# How long each step took, said as it ends, so that the whole run's time can be accounted for.
started=$SECONDS
step() {
    echo "== test.sh: $1 took $((SECONDS - started)) s"
    started=$SECONDS
}

bash scripts/setup.sh
step "setup"

jobs=$(nproc)
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "build"
ctest --test-dir build --output-on-failure --parallel "$jobs"
step "tests"

bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNOTAR2_SANITIZE=ON \
    -DNOTAR2_BUILD_BENCHMARKS=OFF
step "sanitizer build"
# LeakSanitizer's tracer crashed at exit in tests that passed ("Tracer caught signal 11"):
# when a library loaded by dlopen (GnuTLS, under libcurl) has its thread-local block allocated
# at 16 bytes past a page, the sanitizer takes it for an old glibc's block header and scans a
# made-up range.  intercept_tls_get_addr=0 keeps it from guessing; those blocks stay reachable,
# and scanned, through the thread's DTV.
# tests/lsan.supp names the leaks inside the signature library that no caller can free.
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0 \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
step "sanitizer tests"

# ThreadSanitizer over the tests labelled `threads`: the wizard's operations, whose worker waits
# while the engine's dialogs are shown on the GUI thread, the Qt dialog module, and the engine's
# dialogs.  Only their programs and libraries are built.  Any report fails the run;
# tests/tsan.supp holds those that come from inside Qt and GLib, which are not instrumented.
if [ ! -f build-tsan/CMakeCache.txt ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOTAR2_TSAN=ON \
        -DNOTAR2_BUILD_BENCHMARKS=OFF
fi
cmake --build build-tsan --parallel "$jobs" --target notar2 notar2certsvc notar2qtdialogs \
    notar2_wizard_tests notar2_dialogs_tests notar2_engine_core_tests notar2_engine_thread_tests
step "thread-sanitizer build"
QT_QPA_PLATFORM=offscreen \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp" \
    ctest --test-dir build-tsan -L threads --output-on-failure --parallel "$jobs"
step "thread-sanitizer tests"

bash scripts/fuzz.sh "${NOTAR2_FUZZ_SECONDS:-60}"
step "fuzzers"
