/*
 * Locates the qualifying properties that belong to a signature and answers questions from them.
 * The object holds just a pointer into the DOM, and each method walks the tree again, so the
 * document must outlive it. Lookups pass null along when a level is missing, which turns an absent
 * branch into an empty or null result. The level is derived from which properties are present,
 * without checking what they contain.
 */
#include "xades/XadesProperties.h"

#include "xades/XadesElements.h"
#include "xades/XadesNames.h"

namespace notar2 {
namespace {

using validation::SignatureLevel;
using xades::attribute;
using xades::children;
using xades::xadesChild;
using xercesc::DOMElement;

constexpr const char* kXades141Namespace = "http://uri.etsi.org/01903/v1.4.1#";

bool hasChild(const DOMElement* parent, const char* ns, const char* localName) {
    return xades::child(parent, ns, localName) != nullptr;
}

}  // namespace

std::optional<XadesProperties> XadesProperties::find(const DOMElement& signatureElement) {
    const std::string id = attribute(&signatureElement, "Id");
    // Without an Id there is nothing a Target could refer to, so the search is not begun.
    if (id.empty()) {
        return std::nullopt;
    }
    for (const DOMElement* object : children(&signatureElement, kSignatureNamespaceUri, "Object")) {
        for (const DOMElement* qualifying :
             children(object, kXadesNamespace, "QualifyingProperties")) {
            // Target must be the Id behind a hash sign: Id "s1" needs Target "#s1". Properties
            // aimed at another signature are skipped, and the first match in document order is
            // used.
            if (attribute(qualifying, "Target") == "#" + id) {
                return XadesProperties(*qualifying);
            }
        }
    }
    return std::nullopt;
}

const DOMElement* XadesProperties::signedProperties() const {
    return xadesChild(qualifying_, "SignedProperties");
}

const DOMElement* XadesProperties::unsignedSignatureProperties() const {
    return xadesChild(xadesChild(qualifying_, "UnsignedProperties"), "UnsignedSignatureProperties");
}

const DOMElement* XadesProperties::signingCertificate() const {
    const DOMElement* properties = xadesChild(signedProperties(), "SignedSignatureProperties");
    const DOMElement* v2 = xadesChild(properties, "SigningCertificateV2");
    // When both forms are present the V2 element is used and the older one is ignored.
    return v2 != nullptr ? v2 : xadesChild(properties, "SigningCertificate");
}

std::string XadesProperties::signingTimeText() const {
    const DOMElement* properties = xadesChild(signedProperties(), "SignedSignatureProperties");
    const DOMElement* time = xadesChild(properties, "SigningTime");
    return time != nullptr ? xades::text(time) : "";
}

std::optional<validation::UtcSeconds> XadesProperties::signingTime() const {
    const std::string text = signingTimeText();
    // Absent and unparsable times are not told apart here; signingTimeText shows which it was.
    return text.empty() ? std::nullopt : validation::parseIsoTime(text);
}

std::vector<std::string> XadesProperties::mimeTypes() const {
    std::vector<std::string> types;
    const DOMElement* data = xadesChild(signedProperties(), "SignedDataObjectProperties");
    for (const DOMElement* format : children(data, kXadesNamespace, "DataObjectFormat")) {
        // Each DataObjectFormat adds one entry, empty if it has no MimeType, so positions in the
        // list follow the elements.
        types.push_back(xades::text(xadesChild(format, "MimeType")));
    }
    return types;
}

std::vector<std::string> XadesProperties::certificateValues() const {
    std::vector<std::string> ders;
    const DOMElement* values = xadesChild(unsignedSignatureProperties(), "CertificateValues");
    for (const DOMElement* value :
         children(values, kXadesNamespace, "EncapsulatedX509Certificate")) {
        Bytes der;
        // Values that do not decode, or decode to nothing, are dropped, so positions here need not
        // match the elements.
        if (fromBase64(xades::text(value), der) && !der.empty()) {
            ders.emplace_back(der.begin(), der.end());
        }
    }
    return ders;
}

std::string XadesProperties::namedCertificateValue() const {
    const DOMElement* named = signingCertificate();
    // The certificates are decoded only if there is a signing certificate element to compare them
    // with.
    for (const std::string& der :
         named != nullptr ? certificateValues() : std::vector<std::string>{}) {
        if (xades::namesCertificate(named, Bytes(der.begin(), der.end()))) {
            return der;
        }
    }
    return {};
}

std::vector<const DOMElement*> XadesProperties::signatureTimestamps() const {
    return children(unsignedSignatureProperties(), kXadesNamespace, "SignatureTimeStamp");
}

std::vector<const DOMElement*> XadesProperties::counterSignatures() const {
    std::vector<const DOMElement*> signatures;
    for (const DOMElement* counter :
         children(unsignedSignatureProperties(), kXadesNamespace, "CounterSignature")) {
        // One CounterSignature may contribute several signatures, or none; all are gathered into
        // one flat list.
        for (const DOMElement* signature : children(counter, kSignatureNamespaceUri, "Signature")) {
            signatures.push_back(signature);
        }
    }
    return signatures;
}

SignatureLevel XadesProperties::level() const {
    const DOMElement* unsignedProperties = unsignedSignatureProperties();
    const auto has = [unsignedProperties](const char* name) {
        return hasChild(unsignedProperties, kXadesNamespace, name);
    };
    // The archive time-stamp is accepted in either namespace, as is each stamp over references
    // below, where the 1.4.1 form has a V2 name.
    const bool archived = has("ArchiveTimeStamp") ||
                          hasChild(unsignedProperties, kXades141Namespace, "ArchiveTimeStamp");
    const bool references = has("CompleteCertificateRefs") || has("CompleteRevocationRefs") ||
                            has("AttributeCertificateRefs") || has("AttributeRevocationRefs");
    const bool values = has("CertificateValues") || has("RevocationValues");
    const bool referencesStamped =
        has("SigAndRefsTimeStamp") || has("RefsOnlyTimeStamp") ||
        hasChild(unsignedProperties, kXades141Namespace, "SigAndRefsTimeStampV2") ||
        hasChild(unsignedProperties, kXades141Namespace, "RefsOnlyTimeStampV2");
    const bool stamped = has("SignatureTimeStamp");
    // The baseline levels need a signing time and a signing certificate among the signed
    // properties; without them the signature is of the older forms.
    const bool baseline = !signingTimeText().empty() && signingCertificate() != nullptr;
    // The tests run from the highest level down and the first that holds decides, so their order
    // matters: an archived signature usually has a signature time-stamp too and would otherwise be
    // reported as a lower level.
    if (archived) {
        // References, or a missing signing time or certificate, select the older form. An archive
        // time-stamp with both baseline properties and no references gives XadesBLTA; adding
        // CompleteCertificateRefs makes it XadesA.
        return references || !baseline ? SignatureLevel::XadesA : SignatureLevel::XadesBLTA;
    }
    if (values) {
        return references || !baseline ? SignatureLevel::XadesXL : SignatureLevel::XadesBLT;
    }
    // Reached only without archive stamps and embedded values. This level and the next have no
    // baseline counterpart, so `baseline` is not consulted.
    if (referencesStamped) {
        return SignatureLevel::XadesX;
    }
    if (references) {
        return SignatureLevel::XadesC;
    }
    if (stamped) {
        return baseline ? SignatureLevel::XadesBT : SignatureLevel::XadesT;
    }
    if (baseline) {
        return SignatureLevel::XadesBB;
    }
    // Nothing unsigned has decided the level and a baseline property is missing, so only a
    // signature policy still separates the two remaining forms.
    const DOMElement* properties = xadesChild(signedProperties(), "SignedSignatureProperties");
    return xadesChild(properties, "SignaturePolicyIdentifier") != nullptr
               ? SignatureLevel::XadesEpes
               : SignatureLevel::XadesBes;
}

}  // namespace notar2
