/*
 * Builds a certificate chain with the certificate services and retells it as facts for a report.
 * The end certificate comes first and the last one reached comes last. The engine's error status
 * decides trust, usage and revocation, while OpenSSL checks separately that each certificate is
 * signed by the next. Failures become problem texts in the result rather than recorded error
 * codes.
 */
#include "certs/ChainBuilder.h"

#include <openssl/x509.h>

#include <memory>

#include "certs/CertificateDescription.h"
#include "xades/OpenSslHandles.h"

namespace notar2 {
namespace {

using validation::ChainFacts;
using validation::RevocationFacts;

struct ChainDeleter {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const {
        if (auto freeChain = NOTAR2_CERT_FUNCTION(CertFreeCertificateChain)) {
            freeChain(chain);
        }
    }
};
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

X509Ptr x509Of(const std::string& der) {
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// Whether `subject` bears a valid signature of `issuer`'s key.
bool signedBy(const std::string& subject, const std::string& issuer) {
    const X509Ptr s = x509Of(subject);
    const X509Ptr i = x509Of(issuer);
    // A certificate that does not parse, or a key that cannot be read, counts as not signed.
    EVP_PKEY* key = i ? X509_get0_pubkey(i.get()) : nullptr;
    return s && key != nullptr && X509_verify(s.get(), key) == 1;
}

// Needs at least one certificate in the chain, since a usage problem is attached to the first. The
// bits are tested one by one, so a status with several of them set yields several problems.
void describeProblems(uint32_t status, const char* usage, ChainFacts& chain) {
    auto& end = chain.certificates.front().problems;
    if ((status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) {
        end.push_back(usage != nullptr ? std::string("It is not meant for the usage ") + usage + "."
                                       : "It is not meant for this usage.");
    }
    if ((status & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) != 0) {
        chain.problems.push_back("A certificate of the chain breaks its basic constraints.");
    }
    if ((status & CERT_TRUST_INVALID_NAME_CONSTRAINTS) != 0) {
        chain.problems.push_back("A certificate of the chain breaks a name constraint.");
    }
    if ((status & CERT_TRUST_INVALID_EXTENSION) != 0) {
        chain.problems.push_back("A certificate of the chain has an extension that is not valid.");
    }
    if ((status & CERT_TRUST_IS_CYCLIC) != 0) {
        chain.problems.push_back("The chain runs in a circle.");
    }
}

}  // namespace

ChainFacts buildChain(const std::string& der, const ChainRequest& request) {
    ChainFacts chain;
    // Described before the engine is asked, so that the report can still show the certificate when
    // no chain comes back.
    auto end = describeCertificate(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    if (!end) {
        chain.problems.push_back("The certificate cannot be read.");
        return chain;
    }
    auto create = NOTAR2_CERT_FUNCTION(CertCreateCertificateContext);
    auto getChain = NOTAR2_CERT_FUNCTION(CertGetCertificateChain);
    const CertContextPtr context(create != nullptr
                                     ? create(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                              reinterpret_cast<const unsigned char*>(der.data()),
                                              static_cast<uint32_t>(der.size()))
                                     : nullptr);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    // The usage list is only pointed to by `para`, so this array has to live until getChain has
    // returned.
    const char* usages[] = {request.usage};
    if (request.usage != nullptr) {
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    }
    PCCERT_CHAIN_CONTEXT built = nullptr;
    const int64_t when = request.when;
    // The order matters: a missing context or function is caught before the call is tried. The
    // request's own time is passed, so the chain is judged as of that moment and not as of now.
    if (!context || getChain == nullptr ||
        getChain(nullptr, context.get(), &when, request.carried, &para,
                 request.revocation ? CERT_CHAIN_REVOCATION_CHECK_END_CERT : 0, nullptr,
                 &built) == 0) {
        chain.certificates.push_back(std::move(*end));
        chain.problems.push_back("The certificate services could not build a chain.");
        return chain;
    }
    // Takes ownership before anything else can fail. The facts taken in the loop are copies, so
    // the engine's chain can be freed on return.
    const ChainPtr owner(built);
    for (uint32_t i = 0; i < built->cElement; ++i) {
        const PCCERT_CONTEXT element = built->rgpElement[i];
        auto facts = describeCertificate(element->pbCertEncoded, element->cbCertEncoded);
        if (facts) {
            chain.certificates.push_back(std::move(*facts));
        }
    }
    // Keeps the list from being empty, which the front() and back() calls below rely on. `end` has
    // not been moved from on this path.
    if (chain.certificates.empty()) {
        chain.certificates.push_back(std::move(*end));
    }
    const uint32_t status = built->TrustStatus.dwErrorStatus;
    // Any one of these three bits means that no trusted root was reached. Other errors, such as an
    // expired certificate, leave the chain anchored.
    chain.anchored = (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                CERT_TRUST_IS_CYCLIC)) == 0;
    if (chain.anchored) {
        chain.certificates.back().trustAnchor = true;
    } else {
        chain.problems.push_back("It ends at " + chain.certificates.back().subject +
                                 ", which is not a trusted root.");
    }
    // With three certificates, 0 is checked against 1 and 1 against 2. The last has no successor
    // here, so its signatureValid is left as it was.
    for (std::size_t i = 0; i + 1 < chain.certificates.size(); ++i) {
        chain.certificates[i].signatureValid =
            signedBy(chain.certificates[i].der, chain.certificates[i + 1].der);
    }
    describeProblems(status, request.usage, chain);
    if (request.revocation) {
        // Only the first certificate gets a revocation result, since the flag passed to getChain
        // asks for the end certificate alone.
        RevocationFacts& revocation = chain.certificates.front().revocation;
        revocation.source = "CRL from the store or its distribution point";
        // Revoked is tested first, so it wins when the unknown bit is set as well.
        if ((status & CERT_TRUST_IS_REVOKED) != 0) {
            revocation.status = RevocationFacts::Status::Revoked;
        } else if ((status & CERT_TRUST_REVOCATION_STATUS_UNKNOWN) != 0) {
            revocation.status = RevocationFacts::Status::Unknown;
            revocation.problem = "No usable CRL was found.";
        } else {
            revocation.status = RevocationFacts::Status::Good;
        }
    }
    return chain;
}

}  // namespace notar2
