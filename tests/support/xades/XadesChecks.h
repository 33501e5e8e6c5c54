// A loopback time-stamping authority under a test hierarchy, and the independent checks of a
// XAdES document: xmlsec1 over the core signature (the signed properties among its
// references) and `openssl ts -verify` over the signature time-stamp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestPki.h"
#include "TimestampAuthority.h"
#include "Verifiers.h"

namespace notar2::test {

inline constexpr const char* kXadesNamespace = "http://uri.etsi.org/01903/v1.3.2#";

// A TSA certificate of `hierarchy` (critical extendedKeyUsage timeStamping) and the authority
// that signs with it, handing out the intermediate with its tokens.
struct HierarchyTimestamping {
    explicit HierarchyTimestamping(const TestHierarchy& hierarchy);

    TestCertificate certificate;
    TimestampAuthority authority;
};

// The subject of the TSA certificate as the toolkit prints it (RFC 2253).
inline constexpr const char* kTimestampingSubject = "CN=Notar2 Test TSA";

// xmlsec1 over the first signature of `file`, trusting the hierarchy's root; the Id attributes
// of xades:SignedProperties and of any element named in `idElements` are known to it.
ProgramRun xmlsecVerifyXades(const std::filesystem::path& file, const TestHierarchy& hierarchy,
                             const std::vector<std::string>& idElements = {});

// `openssl ts -verify` of the first signature time-stamp of `file` against the canonical
// ds:SignatureValue it stamps, trusting the hierarchy's root.  Writes its files beside `file`.
ProgramRun opensslVerifyTimestamp(const std::filesystem::path& file, const TestHierarchy& hierarchy,
                                  const TestCertificate& timestamping);

// True when a run of opensslVerifyTimestamp said "Verification: OK".
bool timestampVerified(const ProgramRun& run);

}  // namespace notar2::test
