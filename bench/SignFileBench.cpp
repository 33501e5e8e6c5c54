// Signs one file enveloping through the engine, as a caller would, and writes the signature
// document.  Used by sign_large_file.sh (HMAC key) and run.sh (the store's certificate, with
// and without a progress callback) to compare with xmlsec1.
//   notar2_bench_sign_file [--certificate] [--progress] FILE OUTPUT
// --certificate signs with the certificate NOTAR2_CERT names instead of an HMAC key;
// --progress passes a callback that counts its calls, and prints the count and the last
// report on standard error.
#include <notar2/DynamicLibrary.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Notar2.h"

namespace {

struct Counter {
    unsigned long calls = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

int count(void* context, std::uint64_t done, std::uint64_t total, int /*phase*/) {
    auto& counter = *static_cast<Counter*>(context);
    ++counter.calls;
    counter.done = done;
    counter.total = total;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool certificate = false;
    bool progress = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--certificate") == 0) {
            certificate = true;
        } else if (std::strcmp(argv[at], "--progress") == 0) {
            progress = true;
        } else {
            break;
        }
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: %s [--certificate] [--progress] FILE OUTPUT\n", argv[0]);
        return 2;
    }
    setenv("NOTAR2_UI", "none", 1);
    notar2::DynamicLibrary engine(NOTAR2_LIBRARY_NAME);
    auto signWithOptions = engine.symbol<NOTAR2_SIGNWITHOPTIONS_FN>(NOTAR2_SIGNWITHOPTIONS_SYMBOL);
    auto freeString = engine.symbol<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL);
    if (signWithOptions == nullptr || freeString == nullptr) {
        std::fprintf(stderr, "cannot load the engine: %s\n", engine.error().c_str());
        return 1;
    }
    NOTAR_PROP prop{};
    prop.cFileNames = argv[at];
    prop.sigType = SIG_TYPE_ENVELOPING;
    prop.hmacPassword = certificate ? nullptr : "benchmark";
    Counter counter;
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.progress = progress ? count : nullptr;
    options.progressContext = &counter;
    // Without --progress, null options: the plain sign() request.
    const NOTAR_RESULT result = signWithOptions(prop, progress ? &options : nullptr);
    if (result.error == 1) {
        std::ofstream(argv[at + 1], std::ios::binary) << result.xml;
    }
    freeString(result.xml);
    freeString(result.status);
    if (progress) {
        std::fprintf(stderr, "progress: %lu calls, last %" PRIu64 " of %" PRIu64 "\n",
                     counter.calls, counter.done, counter.total);
    }
    return result.error == 1 ? 0 : 1;
}
