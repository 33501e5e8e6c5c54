/*
 * Decides whether a certificate may vouch for time-stamps, answering with an empty string or a
 * readable problem. The certificate's own extended key usage is examined first through OpenSSL.
 * Only if that passes is the certificate re-encoded and handed to the certificate services, which
 * build and judge its chain.
 */
#include "xades/TimestampAuthorityTrust.h"

#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

#include "certs/CertFunctions.h"
#include "xades/Digests.h"
#include "xades/XadesNames.h"

namespace notar2 {
namespace {

struct EkuDeleter {
    void operator()(EXTENDED_KEY_USAGE* usage) const { EXTENDED_KEY_USAGE_free(usage); }
};

// The function is looked up at run time and may be null, hence the test before the call.
struct ChainDeleter {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const {
        if (auto freeChain = NOTAR2_CERT_FUNCTION(CertFreeCertificateChain)) {
            freeChain(chain);
        }
    }
};

std::string usageProblem(X509* certificate) {
    int critical = -1;
    const std::unique_ptr<EXTENDED_KEY_USAGE, EkuDeleter> usages(static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(certificate, NID_ext_key_usage, &critical, nullptr)));
    // Null covers an absent extension as well as a repeated or undecodable one; `critical` is 0 or
    // 1 only when one was found.
    if (!usages) {
        return "The time-stamping certificate names no extended key usage.";
    }
    if (critical != 1) {
        return "The time-stamping certificate's extended key usage is not critical.";
    }
    // One matching entry is enough; further usages beside it are accepted.
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        if (OBJ_obj2nid(sk_ASN1_OBJECT_value(usages.get(), i)) == NID_time_stamp) {
            return {};
        }
    }
    return "The time-stamping certificate is not meant for time-stamping.";
}

std::string chainProblem(X509* certificate, const int64_t* when) {
    auto create = NOTAR2_CERT_FUNCTION(CertCreateCertificateContext);
    auto getChain = NOTAR2_CERT_FUNCTION(CertGetCertificateChain);
    if (create == nullptr || getChain == nullptr) {
        return "The certificate services are not available.";
    }
    // Starting from null makes i2d_X509 allocate the buffer, which must go back through
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        return "The time-stamping certificate cannot be encoded.";
    }
    const CertContextPtr context(
        create(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der, static_cast<uint32_t>(length)));
    // Freed before the context is tested, so both outcomes release it.
    OPENSSL_free(der);
    if (!context) {
        return "The time-stamping certificate cannot be read.";
    }
    const char* usages[] = {kTimeStampingUsage};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // Success only means that a chain was built; whether it is trusted stands in TrustStatus,
    // where any error bit rejects it. `usages` must outlive this call because `para` points at it.
    if (getChain(nullptr, context.get(), when, nullptr, &para, 0, nullptr, &built) == 0) {
        return "No chain could be built for the time-stamping certificate.";
    }
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter> chain(built);
    if (chain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR) {
        // The message takes 77 characters plus the terminator.
        char text[96];
        std::snprintf(text, sizeof text,
                      "The time-stamping certificate's chain is not valid (trust status 0x%08x).",
                      chain->TrustStatus.dwErrorStatus);
        return text;
    }
    return {};
}

}  // namespace

// `when` affects the chain check alone; the usage check does not depend on time.
std::string timestampAuthorityProblem(X509* certificate, const int64_t* when) {
    std::string problem = usageProblem(certificate);
    return problem.empty() ? chainProblem(certificate, when) : problem;
}

}  // namespace notar2
