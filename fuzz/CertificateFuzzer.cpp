// The certificate checks and the distribution-point decoder on a fuzzed certificate, given as
// the Base64 text a signature's KeyInfo carries, and the routing of fuzzed request names.
// With revocation asked for, the distribution point is decoded and its download fails at
// once (FuzzInput.cpp sends every download to a closed local port).
//   input: revocation byte, Base64 certificate text NUL, file names NUL, node paths NUL,
//          type byte
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "api/Dispatch.h"
#include "certs/CertificateChecks.h"
#include "runtime/CertServices.h"
#include "runtime/Engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    notar2::fuzz::scratchFolder();
    notar2::startEngine();
    notar2::loadCertServicesFrom(NOTAR2_LIBRARY_DIR "/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    notar2::fuzz::FuzzInput input(data, size);
    const bool revocation = (input.byte() & 1) != 0;
    const std::string certificate = input.text();
    char status[5] = "XXXX";
    notar2::checkEncodedCertificateTime(certificate);
    notar2::checkEncodedCertificateChain(certificate, status, revocation);

    const std::string names = input.text();
    const std::string paths = input.text();
    NOTAR_PROP prop{};
    prop.cFileNames = names.c_str();
    prop.xmlNodePaths = paths.c_str();
    prop.sigType = static_cast<int8_t>(input.byte());
    notar2::routeRequest(prop);
    return 0;
}
