/*
 * Classifies what one reference covers by following its URI. A URI that leads out of the document
 * leaves just a digest to report, an empty target means the document itself, and an Id leads to an
 * element that is then described by its kind. Doubts about the coverage do not stop this: they are
 * added as flags to the entry, which is returned in each case. The set of repeated Ids must come
 * from the same document as the one searched.
 */
#include "verify/ScopeFinder.h"

#include "xades/XadesElements.h"
#include "xades/XadesNames.h"
#include "xml/ElementPath.h"
#include "xml/IdAttributes.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using validation::ScopeEntry;
using validation::ScopeType;
using xercesc::DOMElement;
using xercesc::DOMNode;

constexpr const char* kManifestType = "http://www.w3.org/2000/09/xmldsig#Manifest";

bool isChildOf(const DOMElement& element, const DOMElement& parent) {
    return element.getParentNode() == &parent;
}

bool isInside(const DOMNode& node, const DOMElement& ancestor) {
    // Starts at the parent, so a node is not inside itself.
    for (const DOMNode* up = node.getParentNode(); up != nullptr; up = up->getParentNode()) {
        if (up == &ancestor) {
            return true;
        }
    }
    return false;
}

// The number of bytes Base64 text decodes to.
std::uint64_t decodedSize(const std::string& text) {
    std::uint64_t characters = 0;
    std::uint64_t padding = 0;
    // Characters outside the alphabet, such as line breaks, are passed over and do not count.
    for (const char c : text) {
        if (c == '=') {
            ++padding;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '+' || c == '/') {
            ++characters;
        }
    }
    const std::uint64_t total = characters + padding;
    // Four characters stand for three bytes, less one for each padding sign. "TWE=" has three
    // characters and one sign: 4 / 4 * 3 - 1 = 2 bytes.
    return total / 4 * 3 - (padding > 2 ? 2 : padding);
}

void describeElement(const DOMElement& target, const std::string& id, const DOMElement& signature,
                     ScopeEntry& scope) {
    const std::string path = elementPath(target);
    // Signed properties are settled first and return early, so the Object rules below do not apply
    // to them.
    if (xades::named(target, kXadesNamespace, "SignedProperties")) {
        scope.type = ScopeType::SignedProperties;
        scope.what = "the signed properties";
        if (!isInside(target, signature)) {
            scope.flags.push_back("They are not this signature's own: they stand at " + path + ".");
        }
        return;
    }
    // The files this engine carries stand in Object elements of no namespace.
    const bool object = xades::named(target, kSignatureNamespaceUri, "Object") ||
                        (target.getNamespaceURI() == nullptr &&
                         xercesc::XMLString::equals(target.getLocalName(), XmlText("Object")));
    const std::string encoding = xades::attribute(&target, "Encoding");
    // An Object counts as a carried file just when its Encoding says Base64, in either spelling.
    // Another Object is described as a plain element, with no size or MIME type.
    if (object &&
        (encoding == "Base64" || encoding == "http://www.w3.org/2000/09/xmldsig#base64")) {
        scope.type = ScopeType::Full;
        scope.what = "the content of the carried file in the Object " + id;
        scope.mimeType = xades::attribute(&target, "MimeType");
        scope.size = decodedSize(xades::text(&target));
    } else {
        scope.type = ScopeType::Partial;
        scope.what = "the element " + path + " (Id " + id + ")";
    }
    // Asks for a direct child, where signed properties may stand at any depth. An Object nested
    // deeper in this signature is therefore flagged too.
    if (object && !isChildOf(target, signature)) {
        scope.flags.push_back("It is an Object, but not one of this signature: it stands at " +
                              path + ".");
    }
}

}  // namespace

ScopeEntry findScope(const ReferenceText& reference, const xercesc::DOMDocument& document,
                     const DOMElement& signature, const std::set<std::string>& twice) {
    ScopeEntry scope;
    scope.referenceId = reference.id;
    const auto target = sameDocumentTarget(XmlText(reference.uri.c_str()));
    if (!target) {
        scope.type = ScopeType::Digest;
        scope.what = reference.uri;
    } else if (target->empty()) {
        // An XPath transform narrows the whole document down to a selection, so the coverage can
        // no longer be called full.
        scope.type = reference.xpathTransforms ? ScopeType::Partial : ScopeType::Full;
        scope.what = reference.xpathTransforms ? "the parts of the document its XPath selects"
                                               : "the whole document";
    } else {
        const std::string id = toUtf8(reinterpret_cast<const XMLCh*>(target->c_str()));
        // The DOM finds an element by attributes it knows to be Ids, so these must have been
        // marked as such before this call.
        const DOMElement* element =
            document.getElementById(reinterpret_cast<const XMLCh*>(target->c_str()));
        // A missing target is put into words instead of raised as an error; the digest check deals
        // with the reference separately.
        if (element == nullptr) {
            scope.type = ScopeType::Partial;
            scope.what = "no element: nothing has the Id " + id;
        } else {
            describeElement(*element, id, signature, scope);
        }
        // The lookup returned a single element, though others bear the same Id, so the description
        // above may be of another one than the reader has in mind.
        if (twice.count(id) != 0) {
            scope.flags.push_back("The Id " + id + " stands on more than one element.");
        }
    }
    // Depends on the reference's Type alone, whatever its URI led to.
    if (reference.type == kManifestType) {
        scope.flags.push_back(
            "It is a Manifest: the references it lists are not checked with the signature.");
    }
    return scope;
}

}  // namespace notar2
