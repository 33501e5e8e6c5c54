/*
 * Gathers the facts of one signature from its XML and from the library's own checks, without
 * passing a verdict. The structure is examined first, and the library is handed the signature just
 * when no problem was found. It is then loaded, given a key, and has its value and references
 * verified; the XAdES facts come last, as they build on the certificate chain and the reference
 * scopes. An obstacle on the way is written into the facts as a problem, and the stages that
 * depend on it are left out, so facts can come back partly filled.
 */
#include "verify/SignatureReading.h"

#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyHMAC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECKeyInfoResolverDefault.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include <functional>
#include <memory>

#include "c14n/CanonicalTransforms.h"
#include "certs/ChainBuilder.h"
#include "certs/MemoryStore.h"
#include "dsig/AlgorithmHandlers.h"
#include "dsig/Base64References.h"
#include "dsig/EnvelopedTransforms.h"
#include "dsig/UrlResolver.h"
#include "dsig/XPathTransforms.h"
#include "verify/ReferenceChecks.h"
#include "verify/ScopeFinder.h"
#include "verify/SignerCertificate.h"
#include "xades/Digests.h"
#include "xades/SignatureValueText.h"
#include "xades/TimestampReading.h"
#include "xades/XadesElements.h"
#include "xades/XadesNames.h"
#include "xades/XadesProperties.h"
#include "xml/ElementPath.h"
#include "xml/SignatureElements.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using validation::SignatureFacts;
using xercesc::DOMElement;

std::string base64Of(const std::string& der) { return toBase64(Bytes(der.begin(), der.end())); }

// Undecodable text gives an empty string, which the callers treat as no certificate.
std::string derOf(const std::string& base64) {
    Bytes der;
    return fromBase64(base64, der) ? std::string(der.begin(), der.end()) : std::string();
}

// Runs a library call and turns its exception into text, so an empty result means that nothing was
// thrown. The library's two exception classes have different message types, hence the separate
// handlers. Other kinds of exception pass through to the caller.
std::string libraryMessage(const std::function<void()>& call) {
    try {
        call();
        return {};
    } catch (const XSECException& e) {
        return toUtf8(e.getMsg());
    } catch (const XSECCryptoException& e) {
        return e.getMsg();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The texts of SignedInfo's Reference elements, in the order the library lists them.
std::vector<ReferenceText> referenceTexts(const DOMElement& signatureElement) {
    std::vector<ReferenceText> texts;
    const DOMElement* signedInfo = childSignatureElement(signatureElement, "SignedInfo");
    for (const DOMElement* reference :
         xades::children(signedInfo, kSignatureNamespaceUri, "Reference")) {
        ReferenceText text;
        text.uri = xades::attribute(reference, "URI");
        text.id = xades::attribute(reference, "Id");
        text.type = xades::attribute(reference, "Type");
        text.digestMethod = xades::attribute(
            xades::child(reference, kSignatureNamespaceUri, "DigestMethod"), "Algorithm");
        const DOMElement* transforms =
            xades::child(reference, kSignatureNamespaceUri, "Transforms");
        for (const DOMElement* transform :
             xades::children(transforms, kSignatureNamespaceUri, "Transform")) {
            const std::string algorithm = xades::attribute(transform, "Algorithm");
            // Once set, the flag stays set: one XPath transform among several is enough to narrow
            // the coverage.
            text.xpathTransforms = text.xpathTransforms ||
                                   algorithm == "http://www.w3.org/TR/1999/REC-xpath-19991116" ||
                                   algorithm == "http://www.w3.org/2002/06/xmldsig-filter2";
        }
        texts.push_back(text);
    }
    return texts;
}

// The structure problems a reader could be misled by, before the library reads anything.
void checkStructure(const DOMElement& signatureElement, const std::optional<XadesProperties>& xades,
                    const ReadingContext& context, SignatureFacts& facts) {
    if (const DOMElement* signedInfo = childSignatureElement(signatureElement, "SignedInfo")) {
        const std::string refused = refusedHmacOutputLength(*signedInfo);
        if (!refused.empty()) {
            facts.formatProblems.push_back(refused);
        }
    } else {
        // Recorded as a problem and not returned at once, so the checks below still add theirs.
        facts.formatProblems.push_back("The signature has no SignedInfo.");
    }
    if (const DOMElement* keyInfo = childSignatureElement(signatureElement, "KeyInfo")) {
        const std::string refused = refusedRetrievalMethod(*keyInfo);
        if (!refused.empty()) {
            facts.formatProblems.push_back(refused);
        }
    }
    // Has to come before the signature is loaded, as the later digest check is what this keeps
    // such a value away from.
    const std::string undecodable = undecodableDigest(signatureElement);
    if (!undecodable.empty()) {
        facts.formatProblems.push_back(undecodable);
    }
    for (const ReferenceText& reference : referenceTexts(signatureElement)) {
        if (reference.type != kSignedPropertiesType) {
            continue;
        }
        // "#props" gives "props", while an empty URI, a lone "#" or an outside address gives an
        // empty target. The "#xpointer(id('props'))" form keeps its wrapping and so matches no Id.
        const auto target = reference.uri.size() > 1 && reference.uri[0] == '#'
                                ? reference.uri.substr(1)
                                : std::string();
        const DOMElement* properties = xades ? xades->signedProperties() : nullptr;
        // A signature with no signed properties of its own cannot have a reference of this type,
        // so that is a problem as well.
        if (properties == nullptr || xades::attribute(properties, "Id") != target) {
            facts.formatProblems.push_back(
                "A reference to signed properties names some that are not this signature's.");
        }
    }
    // What follows concerns repeated Ids alone. A check that must run for each document belongs
    // above this return.
    if (context.twice.empty()) {
        return;
    }
    const std::string id = xades::attribute(&signatureElement, "Id");
    if (context.twice.count(id) != 0) {
        facts.formatProblems.push_back("The signature's Id " + id +
                                       " stands on more than one element.");
    }
}

// The signer's certificate among those KeyInfo, the stores and CertificateValues offer.
struct Signer {
    // DER bytes of the certificate, empty while none is found. When set, it takes precedence over
    // the key below.
    std::string der;
    std::vector<std::string> carried;  // what the signature brings along
    // Set when KeyInfo leads to a key but to no certificate.
    std::unique_ptr<XSECCryptoKey> key;
    // Why KeyInfo led to neither; it is cleared if another source then supplies the certificate.
    std::string problem;
};

// Tries KeyInfo first, letting the certificate that the signed properties name guide the choice,
// and falls back on CertificateValues. Independently of that choice, it collects the certificates
// the signature carries, which readSignature offers to the chain builder.
Signer findSigner(DSIGSignature& signature, const DOMElement& signatureElement,
                  const std::optional<XadesProperties>& xades) {
    Signer signer;
    const DOMElement* named = xades ? xades->signingCertificate() : nullptr;
    const std::vector<std::string> values =
        xades ? xades->certificateValues() : std::vector<std::string>{};
    signer.carried = values;
    if (const DOMElement* keyInfo = childSignatureElement(signatureElement, "KeyInfo")) {
        SignerChoice choice = chooseSigner(signature, *keyInfo, named);
        // Three outcomes: a certificate, a bare key, or a message saying why there is neither. A
        // choice that reports no failure but holds neither also ends in the last branch.
        if (choice.failure == 0 && !choice.certificate.empty()) {
            signer.der = derOf(choice.certificate);
        } else if (choice.failure == 0 && choice.key) {
            signer.key = std::move(choice.key);
        } else {
            signer.problem = choice.message;
        }
        for (const DOMElement* data :
             xades::children(keyInfo, kSignatureNamespaceUri, "X509Data")) {
            for (const DOMElement* certificate :
                 xades::children(data, kSignatureNamespaceUri, "X509Certificate")) {
                // A certificate that does not decode is left out of the carried ones without a
                // problem being recorded.
                const std::string der = derOf(xades::text(certificate));
                if (!der.empty()) {
                    signer.carried.push_back(der);
                }
            }
        }
    }
    // Also reached when there is no KeyInfo at all. A bare key from KeyInfo is kept and not
    // replaced.
    if (signer.der.empty() && !signer.key && xades) {
        signer.der = xades->namedCertificateValue();
        if (!signer.der.empty()) {
            signer.problem.clear();
        }
    }
    return signer;
}

// Must run after the chain is built and readCryptography has filled the references, because it
// reads both.
void readXadesFacts(const XadesProperties& xades, const DOMElement& signatureElement,
                    SignatureFacts& facts) {
    facts.level = xades.level();
    facts.claimedSigningTime = xades.signingTime();
    facts.dataObjectFormats = xades.mimeTypes();
    const std::string signingTime = xades.signingTimeText();
    // Tells a time that is present but unreadable from one that is absent; an absent one is no
    // problem here.
    if (!signingTime.empty() && !facts.claimedSigningTime) {
        facts.acceptanceProblems.push_back("The signing time \"" + signingTime +
                                           "\" is not a time with its zone.");
    }
    bool covered = false;
    // Goes by the scope findScope assigned, not by the reference's Type, so a reference that lacks
    // the Type still counts.
    for (const validation::ReferenceFacts& reference : facts.references) {
        covered = covered || reference.scope.type == validation::ScopeType::SignedProperties;
    }
    if (!covered) {
        facts.acceptanceProblems.push_back(
            "No reference of the signature covers its signed "
            "properties.");
    }
    // The chain is empty for keyed-hash signatures and for those with a bare key; there is then no
    // certificate to compare with the signed properties.
    if (!facts.chain.certificates.empty()) {
        const auto& signer = facts.chain.certificates.front();
        if (xades.signingCertificate() == nullptr) {
            facts.acceptanceProblems.push_back(
                "The signed properties name no signing "
                "certificate.");
        } else if (!xades::namesCertificate(xades.signingCertificate(),
                                            Bytes(signer.der.begin(), signer.der.end()))) {
            facts.signingCertificateProblem =
                "The signed properties name another certificate than the one the signature "
                "is verified with.";
        }
        // Both ends of the validity are included: a claimed time equal to notBefore or notAfter
        // raises no problem.
        if (facts.claimedSigningTime && (*facts.claimedSigningTime < signer.notBefore ||
                                         *facts.claimedSigningTime > signer.notAfter)) {
            facts.acceptanceProblems.push_back("The signing time " + signingTime +
                                               " lies outside the signer's certificate's "
                                               "validity.");
        }
    }
    const DOMElement* signatureValue = signatureValueElement(signatureElement);
    int index = 0;
    for (const DOMElement* stamp : xades.signatureTimestamps()) {
        // Numbered from 1 in document order as listed, so the stamps of signature "S" become
        // "S-T1", "S-T2" and so on.
        facts.timestamps.push_back(readSignatureTimestamp(
            *stamp, signatureValue, facts.id + "-T" + std::to_string(++index)));
    }
}

// Verifies the signature value and each reference separately, so that a report can tell which of
// them failed. The signature must be loaded and have its key set.
void readCryptography(DSIGSignature& signature, const DOMElement& signatureElement,
                      const ReadingContext& context, SignatureFacts& facts) {
    const std::string ambiguous = ambiguousReference(signature, context.twice);
    if (!ambiguous.empty()) {
        facts.formatProblems.push_back("The Id \"" + ambiguous +
                                       "\" a reference names stands on more than one element.");
    }
    // These come before the checks because checkHash runs a reference's transforms while it
    // computes the digest.
    supplyXPathTransforms(signature);
    supplyBase64Transforms(signature);
    supplyEnvelopedTransforms(signature);
    supplyCanonicalTransforms(signature);
    // Says that the checks were made, not that they succeeded. The early returns of readSignature
    // leave it unset, and referencesIntact then answers false.
    facts.cryptographyChecked = true;
    // Failure comes in two forms: a false result with the library's messages, or an exception.
    // Either way the value ends up not intact and the reason is kept.
    const std::string valueProblem = libraryMessage([&] {
        facts.signatureValueIntact = signature.verifySignatureOnly();
        if (!facts.signatureValueIntact) {
            facts.signatureValueProblem = toUtf8(signature.getErrMsgs());
        }
    });
    if (!valueProblem.empty()) {
        facts.signatureValueIntact = false;
        facts.signatureValueProblem = valueProblem;
    }
    const std::vector<ReferenceText> texts = referenceTexts(signatureElement);
    const DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        validation::ReferenceFacts reference;
        // The texts and the library's references are matched by position, so referenceTexts must
        // keep SignedInfo's order. If the library lists more, the surplus ones get empty texts.
        const ReferenceText text = i < texts.size() ? texts[i] : ReferenceText{};
        reference.uri = text.uri;
        reference.id = text.id;
        reference.type = text.type;
        reference.digestAlgorithm = digestNameOfUri(text.digestMethod);
        reference.problem =
            libraryMessage([&] { reference.intact = references->item(i)->checkHash(); });
        // Separates two failures: an exception means the content could not be obtained or
        // processed, so found is false; a digest that differs throws nothing and leaves found true
        // with intact false.
        reference.found = reference.problem.empty();
        reference.scope = findScope(text, *context.document, signatureElement, context.twice);
        facts.references.push_back(std::move(reference));
    }
}

}  // namespace

// Finds a known digest name within the part after the last "#", or in the whole URI if there is
// none. "#rsa-sha256" gives "sha256", so this serves signature algorithms as well as digests. An
// unknown URI comes back unchanged, which lets a report still show it.
std::string digestNameOfUri(const std::string& uri) {
    const std::size_t hash = uri.rfind('#');
    const std::string fragment = hash == std::string::npos ? uri : uri.substr(hash + 1);
    static const char* const kNames[] = {"sha3-224", "sha3-256", "sha3-384", "sha3-512",
                                         "sha224",   "sha256",   "sha384",   "sha512",
                                         "sha1",     "md5",      "ripemd160"};
    for (const char* name : kNames) {
        if (fragment.find(name) != std::string::npos) {
            return name;
        }
    }
    return uri;
}

// Each early return hands back what was read up to then, with the reason in formatProblems or
// signingCertificateProblem. The id and path are set before the first of them, so even a refused
// signature can be named.
SignatureFacts readSignature(const DOMElement& signatureElement, const ReadingContext& context,
                             const std::string& fallbackId) {
    SignatureFacts facts;
    facts.id = xades::attribute(&signatureElement, "Id");
    if (facts.id.empty()) {
        facts.id = fallbackId;
    }
    facts.path = elementPath(signatureElement);
    const auto xades = XadesProperties::find(signatureElement);
    checkStructure(signatureElement, xades, context, facts);
    if (!facts.formatProblems.empty()) {
        return facts;  // the library is not given what could mislead or harm it
    }

    XSECProvider provider;
    UrlResolver resolver(context.folder);
    provider.setDefaultURIResolver(&resolver);
    auto* document = const_cast<xercesc::DOMDocument*>(context.document);
    DSIGSignature* loaded =
        provider.newSignatureFromDOM(document, const_cast<DOMElement*>(&signatureElement));
    // Declared after the provider, so the signature is released while the provider that made it
    // still exists, on early returns too.
    const std::unique_ptr<DSIGSignature, std::function<void(DSIGSignature*)>> owner(
        loaded, [&provider](DSIGSignature* s) { provider.releaseSignature(s); });
    XSECKeyInfoResolverDefault keyResolver;
    loaded->setKeyInfoResolver(&keyResolver);
    const std::string loadProblem = libraryMessage([&] {
        // Limited to this lambda, so that it covers load() alone and ends even if load() throws.
        const XPointerTransformsHidden hidden(signatureElement);
        loaded->load();
    });
    if (!loadProblem.empty()) {
        facts.formatProblems.push_back("The signature cannot be read: " + loadProblem);
        return facts;
    }
    // The algorithm is known to the library once load() has read SignedInfo, so this cannot move
    // up.
    facts.signatureAlgorithm = toUtf8(loaded->getAlgorithmURI());
    facts.signatureDigest = digestNameOfUri(facts.signatureAlgorithm);
    // Matches the start of the fragment, as in "#hmac-sha256"; this decides between a password and
    // a certificate as the source of the key.
    facts.hmac = facts.signatureAlgorithm.find("#hmac-") != std::string::npos;

    if (facts.hmac) {
        facts.keyAlgorithm = "hmac";
        // Nothing can be verified without the shared secret, so the cryptography and the XAdES
        // facts are left out.
        if (context.hmacPassword.empty()) {
            facts.signingCertificateProblem =
                "No password was given for this keyed-hash "
                "signature.";
            return facts;
        }
        auto key = std::make_unique<OpenSSLCryptoKeyHMAC>();
        // A copy, because setKey takes a pointer to non-const bytes and the context is const.
        std::string password = context.hmacPassword;
        key->setKey(reinterpret_cast<unsigned char*>(password.data()),
                    static_cast<unsigned int>(password.size()));
        // The signature takes ownership of the key, hence the release.
        loaded->setSigningKey(key.release());
    } else {
        Signer signer;
        // If findSigner throws, the assignment does not happen and signer stays empty; the last
        // branch below then reports the exception's message.
        const std::string signerProblem =
            libraryMessage([&] { signer = findSigner(*loaded, signatureElement, xades); });
        if (!signer.der.empty()) {
            facts.signingCertificateFound = true;
            // Held in a variable for the length of buildChain, as the request takes just a raw
            // pointer to the store.
            const CertStorePtr carried = memoryStoreOf(signer.carried);
            ChainRequest request;
            request.when = context.when;
            request.carried = carried.get();
            request.revocation = context.revocation;
            facts.chain = buildChain(signer.der, request);
            // Relies on buildChain putting the signer's certificate first, as readXadesFacts does
            // too.
            facts.keyAlgorithm = facts.chain.certificates.front().keyAlgorithm;
            facts.keyBits = facts.chain.certificates.front().keyBits;
            OpenSSLCryptoX509 x509;
            const std::string text = base64Of(signer.der);
            x509.loadX509Base64Bin(text.data(), static_cast<unsigned int>(text.size()));
            // The certificate object is local, while the signature keeps the key it is given, so
            // it gets a clone.
            loaded->setSigningKey(x509.clonePublicKey());
        } else if (signer.key) {
            // A missing certificate does not prevent verification: the key is enough to check the
            // value, and the problem is recorded beside the result.
            loaded->setSigningKey(signer.key.release());
            facts.signingCertificateProblem = "The signature names a key, but no certificate.";
        } else {
            // The most specific reason wins: the one from choosing the signer, then the library's
            // message, then a general sentence.
            facts.signingCertificateProblem =
                !signer.problem.empty()  ? signer.problem
                : !signerProblem.empty() ? signerProblem
                                         : "The signature names no key and no certificate.";
            return facts;
        }
    }
    // Must precede readXadesFacts, which looks for the signed properties among the reference
    // scopes filled here.
    readCryptography(*loaded, signatureElement, context, facts);
    if (xades) {
        readXadesFacts(*xades, signatureElement, facts);
    }
    return facts;
}

}  // namespace notar2
