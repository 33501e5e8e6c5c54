// Cost of one engine load-request-unload cycle, and whether memory grows over many cycles.
// Run: build/bin/notar2_bench_load_unload
#include <benchmark/benchmark.h>
#include <notar2/DynamicLibrary.h>

#include <fstream>
#include <string>

#include "Notar2.h"

namespace {

// Resident set size of this process in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long value = 0;
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

void cycle() {
    notar2::DynamicLibrary engine(NOTAR2_LIBRARY_NAME);
    auto getVersion = engine.symbol<NOTAR2_GETVERSION_FN>(NOTAR2_GETVERSION_SYMBOL);
    char buffer[NOTAR2_TEXT_BUFFER_SIZE];
    getVersion(buffer);
    benchmark::DoNotOptimize(buffer);
}

void LoadUnload(benchmark::State& state) {
    for (int i = 0; i < 5; ++i) {  // let the allocator and loader caches settle
        cycle();
    }
    const long before = residentKiB();
    for (auto _ : state) {
        cycle();
    }
    state.counters["rss_growth_KiB"] = static_cast<double>(residentKiB() - before);
}
BENCHMARK(LoadUnload)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadUnload)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
