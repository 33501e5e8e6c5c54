// Verifies a fuzzed signature document through the engine's C interface, with an HMAC key
// or with the certificate the document carries; or validates every signature of it with a
// report, which reads what verification does not (time-stamp tokens, carried certificate
// values, counter-signatures).
//   input: key byte (odd: HMAC; 2: validate as XML, 4: as JSON), document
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
    const uint8_t key = input.byte();
    const bool hmac = (key & 1) != 0;
    const std::string document = notar2::fuzz::writeScratchFile("signed.xml", input.rest());

    NOTAR_PROP prop{};
    prop.cFileNames = document.c_str();
    prop.hmacPassword = hmac ? "fuzzing key" : nullptr;
    NOTAR_OPTIONS options{};
    options.cbSize = sizeof options;
    options.reportFormat = (key & 4) != 0 ? "json" : "xml";
    const NOTAR_RESULT result =
        (key & 6) != 0 ? validateWithOptions(prop, &options) : verifySignature(prop);
    FreeString(result.xml);
    FreeString(result.status);
    return 0;
}
