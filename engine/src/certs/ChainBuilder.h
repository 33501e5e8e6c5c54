// The chain of a certificate as the certificate services build it at a given time, turned
// into facts for validation: each certificate described, whether the path ends at a trusted
// root, and what the services found wrong.
#pragma once

#include <string>

#include "certs/CertFunctions.h"
#include "validation/SignatureFacts.h"

namespace notar2 {

struct ChainRequest {
    validation::UtcSeconds when = 0;
    HCERTSTORE carried = nullptr;  // certificates the signature or token brings along
    bool revocation = false;       // look the end certificate up in the stored CRLs
    const char* usage = nullptr;   // an extended key usage the end certificate must allow
};

validation::ChainFacts buildChain(const std::string& der, const ChainRequest& request);

}  // namespace notar2
