// Signs a fuzzed XML document with fuzzed node paths, Id list and signature type, through
// the engine's C interface, with an HMAC key so no certificate store is needed.
//   input: type byte, node paths NUL, Id list NUL, document
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "Notar2.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    notar2::fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    notar2::fuzz::FuzzInput input(data, size);
    const int32_t type = input.byte() % 4;  // 3 is one the engine refuses
    const std::string paths = input.text();
    const std::string ids = input.text();
    const std::string document = notar2::fuzz::writeScratchFile("doc.xml", input.rest());

    NOTAR_PROP prop{};
    prop.cFileNames = document.c_str();
    prop.xmlNodePaths = paths.c_str();
    prop.sigType = type;
    prop.cURIId = ids.c_str();
    prop.hmacPassword = "fuzzing key";
    const NOTAR_RESULT result = sign(prop);
    FreeString(result.xml);
    FreeString(result.status);
    return 0;
}
