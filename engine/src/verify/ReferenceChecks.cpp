/*
 * Looks through a signature's references for two things that must be known before their digests
 * are checked: a digest value that is not Base64, and an Id that more than one element bears. The
 * first check walks the DOM and needs no loaded signature; the second reads the library's
 * reference list, so the signature must be loaded first. Both stop at the first finding and return
 * an empty string when there is none.
 */
#include "verify/ReferenceChecks.h"

#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <memory>
#include <vector>

#include "xml/IdAttributes.h"
#include "xml/SignatureElements.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;

// True when the library's own Base64 decoder takes `text`.
bool decodable(const std::string& text) {
    const std::unique_ptr<XSECCryptoBase64> decoder(XSECPlatformUtils::g_cryptoProvider->base64());
    // Base64 yields at most three bytes for four characters, so the text's own length is ample.
    // The extra 16 bytes keep the buffer non-empty for an empty text and leave room for
    // decodeFinish.
    std::vector<unsigned char> bytes(text.size() + 16);
    try {
        decoder->decodeInit();
        const unsigned int decoded =
            decoder->decode(reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<unsigned int>(text.size()), bytes.data(),
                            static_cast<unsigned int>(bytes.size()));
        decoder->decodeFinish(bytes.data() + decoded,
                              static_cast<unsigned int>(bytes.size() - decoded));
        return true;
    } catch (const XSECCryptoException&) {
        return false;
    }
}

}  // namespace

std::string undecodableDigest(const DOMElement& signatureElement) {
    const DOMElement* signedInfo = childSignatureElement(signatureElement, "SignedInfo");
    const XmlText reference("Reference");
    // Without a SignedInfo the loop does not run and the result is empty; checkStructure reports
    // that case itself.
    for (const DOMElement* child = signedInfo != nullptr ? signedInfo->getFirstElementChild()
                                                         : nullptr;
         child != nullptr; child = child->getNextElementSibling()) {
        if (!xercesc::XMLString::equals(child->getLocalName(), reference)) {
            continue;
        }
        const DOMElement* digest = childSignatureElement(*child, "DigestValue");
        if (digest != nullptr && !decodable(toUtf8(digest->getTextContent()))) {
            return "OpenSSL:Base64 - Error during Base64 Decode";
        }
    }
    return {};
}

std::string ambiguousReference(const DSIGSignature& signature, const std::set<std::string>& twice) {
    const DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        const XMLCh* uri = references->item(i)->getURI();
        const auto id = uri != nullptr ? sameDocumentTarget(uri) : std::nullopt;
        // Skips references that name no Id: those outside the document, and those to the whole
        // document, whose target is empty.
        if (!id || id->empty()) {
            continue;
        }
        const std::string name = toUtf8(reinterpret_cast<const XMLCh*>(id->c_str()));
        if (twice.count(name) != 0) {
            return name;
        }
    }
    return {};
}

}  // namespace notar2
