/*
 * Finds elements by namespace and local name and reads their text, as the base of the XAdES
 * reading code. Null elements are accepted by the lookups and give null or empty results, so
 * callers can chain several steps and test only the last one.
 */
#include "xades/XadesElements.h"

#include "xades/XadesNames.h"
#include "xml/XmlText.h"

namespace notar2::xades {

using xercesc::DOMElement;

bool named(const DOMElement& element, const char* ns, const char* localName) {
    // The prefix plays no part: an element matches under whichever prefix the document binds to
    // the namespace.
    return xercesc::XMLString::equals(element.getLocalName(), XmlText(localName)) &&
           xercesc::XMLString::equals(element.getNamespaceURI(), XmlText(ns));
}

std::vector<const DOMElement*> children(const DOMElement* parent, const char* ns,
                                        const char* localName) {
    std::vector<const DOMElement*> found;
    // Only direct children are visited; a match nested deeper is not found.
    for (const DOMElement* child = parent != nullptr ? parent->getFirstElementChild() : nullptr;
         child != nullptr; child = child->getNextElementSibling()) {
        if (named(*child, ns, localName)) {
            found.push_back(child);
        }
    }
    return found;
}

const DOMElement* child(const DOMElement* parent, const char* ns, const char* localName) {
    const auto found = children(parent, ns, localName);
    return found.empty() ? nullptr : found.front();
}

const DOMElement* xadesChild(const DOMElement* parent, const char* localName) {
    return child(parent, kXadesNamespace, localName);
}

std::string attribute(const DOMElement* element, const char* name) {
    // An absent attribute and an empty one both come back as an empty string.
    return element != nullptr ? toUtf8(element->getAttributeNS(nullptr, XmlText(name))) : "";
}

std::string text(const DOMElement* element) {
    return element != nullptr ? toUtf8(element->getTextContent()) : "";
}

bool namesCertificate(const DOMElement* signingCertificate, const Bytes& certificate) {
    for (const DOMElement* cert : children(signingCertificate, kXadesNamespace, "Cert")) {
        const DOMElement* certDigest = xadesChild(cert, "CertDigest");
        const DOMElement* method = child(certDigest, kSignatureNamespaceUri, "DigestMethod");
        const EVP_MD* md = messageDigestOfUri(attribute(method, "Algorithm"));
        Bytes expected;
        // An entry with an unknown digest algorithm, bad base64 or an empty value is passed over,
        // and the next Cert is tried. One matching digest is enough.
        if (md != nullptr &&
            fromBase64(text(child(certDigest, kSignatureNamespaceUri, "DigestValue")), expected) &&
            !expected.empty() && expected == digestOf(md, certificate)) {
            return true;
        }
    }
    return false;
}

}  // namespace notar2::xades
