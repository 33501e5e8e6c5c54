// Verifies a fuzzed signature document through the engine's C interface, with an HMAC key
// or with the certificate the document carries.
//   input: key byte (odd: HMAC), document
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
    const bool hmac = (input.byte() & 1) != 0;
    const std::string document = notar2::fuzz::writeScratchFile("signed.xml", input.rest());

    NOTAR_PROP prop{};
    prop.cFileNames = document.c_str();
    prop.hmacPassword = hmac ? "fuzzing key" : nullptr;
    const NOTAR_RESULT result = verifySignature(prop);
    FreeString(result.xml);
    FreeString(result.status);
    return 0;
}
