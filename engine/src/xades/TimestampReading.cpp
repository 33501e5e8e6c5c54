/*
 * Gathers the facts about one signature time-stamp without passing a verdict on them. The token is
 * decoded first, and only a missing or unreadable token ends the reading with nothing but a
 * problem recorded. After that the imprint, the signature and the chain are examined
 * independently, so a mismatch in one still leaves the others filled in.
 */
#include "xades/TimestampReading.h"

#include <openssl/evp.h>

#include "certs/CertificateDescription.h"
#include "certs/ChainBuilder.h"
#include "certs/MemoryStore.h"
#include "xades/SignatureValueText.h"
#include "xades/TimestampToken.h"
#include "xades/XadesElements.h"
#include "xades/XadesNames.h"

namespace notar2 {

validation::TimestampFacts readSignatureTimestamp(const xercesc::DOMElement& stamp,
                                                  const xercesc::DOMElement* signatureValue,
                                                  const std::string& id) {
    validation::TimestampFacts facts;
    facts.id = id;
    facts.type = validation::TimestampType::Signature;
    const auto encapsulated = xades::children(&stamp, kXadesNamespace, "EncapsulatedTimeStamp");
    Bytes der;
    // Exactly one encapsulated token is accepted; none, or two, counts as holding no token.
    if (encapsulated.size() != 1 || !fromBase64(xades::text(encapsulated.front()), der)) {
        facts.problems.push_back("The time-stamp holds no token.");
        return facts;
    }
    const auto token = TimestampToken::fromDer(der);
    if (!token) {
        facts.problems.push_back("The time-stamp token cannot be read.");
        return facts;
    }
    facts.readable = true;
    facts.time = token->time();
    const EVP_MD* md = token->imprintDigest();
    facts.digestAlgorithm = md != nullptr ? policyDigestName(EVP_MD_get0_name(md)) : "";

    // A time-stamp that names no method is read with inclusive canonicalisation.
    const xercesc::DOMElement* method =
        xades::child(&stamp, kSignatureNamespaceUri, "CanonicalizationMethod");
    const std::string c14n =
        method != nullptr ? xades::attribute(method, "Algorithm") : std::string(kInclusiveC14n);
    const auto covered =
        signatureValue != nullptr ? canonicalElement(*signatureValue, c14n) : std::nullopt;
    if (!covered) {
        facts.problems.push_back("The time-stamp names an unknown canonicalisation.");
    }
    // The digest is recomputed with the token's own algorithm, so an unknown algorithm or an
    // element that could not be canonicalised leaves this false.
    facts.imprintMatches = covered && md != nullptr && token->imprint() == digestOf(md, *covered);

    std::string why;
    // Only the result is kept; the reason written to `why` is not passed on.
    facts.signatureValid = token->signatureValid(why);
    X509* signer = token->signer();
    if (signer == nullptr) {
        return facts;  // no authority to name: the signing certificate is missing
    }
    unsigned char* signerDer = nullptr;
    const int length = i2d_X509(signer, &signerDer);
    const std::string signerText(reinterpret_cast<const char*>(signerDer),
                                 length > 0 ? static_cast<std::size_t>(length) : 0);
    OPENSSL_free(signerDer);
    // The request below holds a bare pointer to this store, so the store has to stay alive until
    // buildChain has returned.
    const CertStorePtr carried = memoryStoreOf(token->certificates());
    ChainRequest request;
    request.when = facts.time.value_or(0);
    request.carried = carried.get();
    request.usage = kTimeStampingUsage;
    facts.chain = buildChain(signerText, request);
    if (!facts.chain.certificates.empty()) {
        facts.authority = facts.chain.certificates.front().subject;
    }
    return facts;
}

}  // namespace notar2
