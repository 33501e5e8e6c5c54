// Signs one file enveloping with an HMAC key through the engine, as a caller would, and
// writes the signature document.  Used by sign_large_file.sh to compare with xmlsec1.
//   notar2_bench_sign_file FILE OUTPUT
#include <notar2/DynamicLibrary.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Notar2.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE OUTPUT\n", argv[0]);
        return 2;
    }
    setenv("NOTAR2_UI", "none", 1);
    notar2::DynamicLibrary engine(NOTAR2_LIBRARY_NAME);
    auto sign = engine.symbol<NOTAR2_SIGN_FN>(NOTAR2_SIGN_SYMBOL);
    auto freeString = engine.symbol<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL);
    if (sign == nullptr || freeString == nullptr) {
        std::fprintf(stderr, "cannot load the engine: %s\n", engine.error().c_str());
        return 1;
    }
    NOTAR_PROP prop{};
    prop.cFileNames = argv[1];
    prop.sigType = SIG_TYPE_ENVELOPING;
    prop.hmacPassword = "benchmark";
    const NOTAR_RESULT result = sign(prop);
    if (result.error == 1) {
        std::ofstream(argv[2], std::ios::binary) << result.xml;
    }
    freeString(result.xml);
    freeString(result.status);
    return result.error == 1 ? 0 : 1;
}
