/*
 * Checks the XAdES layer of a signature and sorts out which part of it is to blame when something
 * fails. An object comes only from find(), and it keeps plain pointers into the DOM, so the
 * document must outlive it. The checks stop at their first failure, record it through fail() and
 * return its code, while coreFailureCode() only picks a code and records nothing. Signed
 * properties are tied to the core signature by the Reference that targets their Id, and
 * time-stamps are tied to it by a digest over the signature value element.
 */
#include "xades/XadesVerification.h"

#include <openssl/x509.h>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>

#include <vector>

#include "certs/CertificateDescription.h"
#include "codes/ResultCodes.h"
#include "runtime/LastError.h"
#include "validation/UtcTime.h"
#include "xades/Digests.h"
#include "xades/OpenSslHandles.h"
#include "xades/SignatureValueText.h"
#include "xades/TimestampAuthorityTrust.h"
#include "xades/TimestampToken.h"
#include "xades/XadesElements.h"
#include "xades/XadesNames.h"
#include "xades/XadesProperties.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xades::attribute;
using xades::child;
using xades::children;
using xades::namesCertificate;
using xades::text;
using xades::xadesChild;
using xercesc::DOMElement;

int32_t fail(int32_t code, const std::string& message) {
    recordError(code, message);
    return code;
}

// Null when the bytes do not parse as a certificate. d2i_X509 advances the pointer it is given,
// hence the separate variable.
X509Ptr certificateOf(const Bytes& der) {
    const unsigned char* at = der.data();
    return X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// An xsd:dateTime with its zone in seconds since 1970; nothing for anything else, a date
// alone included: a signing time names the moment.
std::optional<int64_t> parseDateTime(const std::string& value) {
    // "2024-05-01" has exactly 10 characters and is refused here; "2024-05-01T12:00:00Z" has 20
    // and goes on to the parser.
    return value.size() > 10 ? validation::parseIsoTime(value) : std::nullopt;
}

// A Reference may have no URI at all; it then reads as "", which cannot equal a "#" plus Id.
std::string referenceUri(const DSIGReference& reference) {
    const XMLCh* uri = reference.getURI();
    return uri != nullptr ? toUtf8(uri) : "";
}

// The reference that covers the signed properties, or null.
const DSIGReference* propertiesReference(const DSIGSignature& signature,
                                         const std::string& propertiesId) {
    const DSIGReferenceList* references = signature.getReferenceList();
    // The test for an empty Id matters: without it the text sought would be a bare "#", and a
    // Reference with that URI would pass for the covering one. The first match wins.
    for (DSIGReferenceList::size_type i = 0;
         !propertiesId.empty() && references != nullptr && i < references->getSize(); ++i) {
        if (referenceUri(*references->item(i)) == "#" + propertiesId) {
            return references->item(i);
        }
    }
    return nullptr;
}

// 1, or the failure of one time-stamp.
int32_t checkTimestamp(const DOMElement& stamp, const DOMElement& signatureValue) {
    const DOMElement* method = child(&stamp, kSignatureNamespaceUri, "CanonicalizationMethod");
    // Without a CanonicalizationMethod the stamp is taken to cover the inclusive canonical form.
    const std::string c14n = method != nullptr ? attribute(method, "Algorithm") : kInclusiveC14n;
    const auto covered = canonicalElement(signatureValue, c14n);
    if (!covered) {
        return fail(kTimestampInvalid, "The time-stamp names an unknown canonicalisation.");
    }
    Bytes der;
    const auto encapsulated = children(&stamp, kXadesNamespace, "EncapsulatedTimeStamp");
    // Exactly one token is accepted, so none and two fail alike. The size test comes first because
    // front() needs an element.
    if (encapsulated.size() != 1 || !fromBase64(text(encapsulated.front()), der)) {
        return fail(kTimestampInvalid, "The time-stamp holds no token.");
    }
    const auto token = TimestampToken::fromDer(der);
    if (!token) {
        return fail(kTimestampInvalid, "The time-stamp token cannot be read.");
    }
    const EVP_MD* md = token->imprintDigest();
    // The digest is computed afresh with the algorithm the token itself names, which binds the
    // token to this signature value: a genuine token over other data ends here.
    if (md == nullptr || token->imprint() != digestOf(md, *covered)) {
        return fail(kTimestampInvalid, "The time-stamp is not over this signature value.");
    }
    X509* signer = token->signer();
    const std::optional<int64_t> when = token->time();
    if (signer == nullptr || !when) {
        return fail(kTimestampInvalid, "The time-stamp token names no signer or time.");
    }
    // As when signing: the usage first, since OpenSSL's signature check demands it too.
    std::string problem = timestampAuthorityProblem(signer, &*when);
    // A problem with the authority skips the signature check, so a token with both faults answers
    // kTimestampUntrusted, not kTimestampInvalid. After a check that passes, text left in the
    // variable still decides the result below.
    if (problem.empty() && !token->signatureValid(problem)) {
        return fail(kTimestampInvalid, "The time-stamp token's signature is not valid: " + problem);
    }
    return problem.empty() ? kSuccess : fail(kTimestampUntrusted, problem);
}

}  // namespace

std::optional<XadesVerification> XadesVerification::find(const DOMElement& signatureElement) {
    const auto properties = XadesProperties::find(signatureElement);
    if (!properties) {
        return std::nullopt;
    }
    return XadesVerification(signatureElement, properties->qualifying());
}

int32_t XadesVerification::checkSignedProperties(const DSIGSignature& signature,
                                                 const std::string& certificateBase64) const {
    const DOMElement* properties = xadesChild(qualifying_, "SignedProperties");
    // An empty Id counts as not covered, since propertiesReference() then finds nothing.
    if (properties == nullptr ||
        propertiesReference(signature, attribute(properties, "Id")) == nullptr) {
        return fail(kXadesPropertiesUnsigned, "No reference of the signature covers them.");
    }
    const DOMElement* signatureProperties = xadesChild(properties, "SignedSignatureProperties");

    Bytes der;
    // Missing, undecodable and unparsable certificates all end in the same failure. The decoded
    // bytes stay in use below, for the comparison with the certificate the properties name.
    const X509Ptr certificate =
        fromBase64(certificateBase64, der) && !der.empty() ? certificateOf(der) : nullptr;
    if (!certificate) {
        return fail(kXadesCertificateMismatch, "The signature carries no certificate.");
    }
    if (!namesCertificate(signingCertificate(), der)) {
        return fail(kXadesCertificateMismatch,
                    "The signed properties do not name the certificate of the signature.");
    }

    const DOMElement* signingTime = xadesChild(signatureProperties, "SigningTime");
    // The signing time is optional, but one that is present must parse and lie within the
    // certificate's validity, both ends included: with limits 1000 and 2000, the times 1000 and
    // 2000 pass and 2001 fails. A limit that cannot be converted fails too.
    if (signingTime != nullptr) {
        const auto time = parseDateTime(text(signingTime));
        const auto notBefore = asn1Seconds(X509_get0_notBefore(certificate.get()));
        const auto notAfter = asn1Seconds(X509_get0_notAfter(certificate.get()));
        if (!time || !notBefore || !notAfter || *time < *notBefore || *time > *notAfter) {
            return fail(kXadesSigningTimeOutside, "Signing time: " + text(signingTime));
        }
    }
    return kSuccess;
}

const DOMElement* XadesVerification::signingCertificate() const {
    const DOMElement* signatureProperties =
        xadesChild(xadesChild(qualifying_, "SignedProperties"), "SignedSignatureProperties");
    // When both forms are present, the older one is ignored.
    const DOMElement* named = xadesChild(signatureProperties, "SigningCertificateV2");
    return named != nullptr ? named : xadesChild(signatureProperties, "SigningCertificate");
}

// Expects a core check that has already failed, so it has no success result. If every digest
// matches, the fault lies outside the References and the answer is kSignatureInvalid. With two
// References, a mismatch in the properties alone gives kXadesPropertiesChanged, and a mismatch in
// both gives kSignatureInvalid.
int32_t XadesVerification::coreFailureCode(
    const DSIGSignature& signature,
    const std::function<bool(const DSIGReference&)>& digestMatches) const {
    const DOMElement* properties = xadesChild(qualifying_, "SignedProperties");
    // Relies on checkSignedProperties() having passed, which establishes that the element exists
    // and that a Reference covers it.
    const DSIGReference* covering = propertiesReference(signature, attribute(properties, "Id"));
    const DSIGReferenceList* references = signature.getReferenceList();
    bool propertiesFail = false;
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        const DSIGReference* reference = references->item(i);
        bool matches = false;
        // An exception from the callback or the library counts as a mismatch, so a Reference that
        // cannot be processed still leads to a code.
        try {
            matches = digestMatches ? digestMatches(*reference) : reference->checkHash();
        } catch (...) {
            matches = false;
        }
        // Compares pointers, which works because the covering Reference was taken from this same
        // list. A second Reference to the same properties is not the covering one, so its mismatch
        // gives kSignatureInvalid.
        if (!matches && reference != covering) {
            return kSignatureInvalid;
        }
        propertiesFail = propertiesFail || !matches;
    }
    return propertiesFail ? kXadesPropertiesChanged : kSignatureInvalid;
}

// A signature without time-stamps succeeds. For that reason the missing signature value is tested
// inside the loop, where it matters only if there is a stamp to check.
int32_t XadesVerification::checkTimestamps() const {
    const DOMElement* signatureValue = signatureValueElement(*signature_);
    const DOMElement* unsignedProperties =
        xadesChild(xadesChild(qualifying_, "UnsignedProperties"), "UnsignedSignatureProperties");
    for (const DOMElement* stamp :
         children(unsignedProperties, kXadesNamespace, "SignatureTimeStamp")) {
        if (signatureValue == nullptr) {
            return fail(kTimestampInvalid, "The signature has no value.");
        }
        const int32_t code = checkTimestamp(*stamp, *signatureValue);
        if (code != kSuccess) {
            return code;
        }
    }
    return kSuccess;
}

}  // namespace notar2
