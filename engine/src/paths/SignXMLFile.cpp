// Signing chosen elements of one XML document: detached (the signature added to the
// document), enveloped (the signature inside the last chosen element) or enveloping (a new
// document: the signature holding a copy of the document).
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>

#include <optional>
#include <string>

#include "api/EngineStrings.h"
#include "api/ResultCodes.h"
#include "certs/CertificateStatus.h"
#include "dialogs/Dialogs.h"
#include "dsig/Signature.h"
#include "keys/SigningKey.h"
#include "paths/PathFailures.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"
#include "xml/DocumentParser.h"
#include "xml/DocumentWriter.h"
#include "xml/IdAllocator.h"
#include "xml/NodePathWalk.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using namespace xercesc;

void setId(DOMElement* element, const std::string& id) {
    const XmlText name("Id");
    element->setAttributeNS(nullptr, name, XmlText(id));
    // References find their element by this attribute.
    element->setIdAttributeNS(nullptr, name, true);
}

void appendLineFeedAndSignature(DOMElement* parent, DOMElement* signature) {
    parent->appendChild(parent->getOwnerDocument()->createTextNode(XmlText("\n")));
    parent->appendChild(signature);
}

NOTAR_RESULT answer(const std::optional<std::string>& xml, const char* status, int32_t code) {
    return {xml ? newResultString(*xml) : nullptr, newResultString(status), code};
}

// The document, the signature over the selected elements, and the signed text.
// Returns the text, or nothing with `code` set.
std::optional<std::string> signDocument(const NOTAR_PROP& prop, const std::string& nodePaths,
                                        SigningKey& key, int32_t& code) {
    int32_t securityCode = kSecurityException;
    try {
        writeTrace("Parsing File.\r\n");
        const ParsedDocument parsed = parseDocument(prop.cFileNames);
        writeTrace("End.\r\n");
        if (parsed.errorCount > 0) {
            recordError(kXmlParseFailed, parsed.firstError);
            code = kXmlParseFailed;
            return std::nullopt;
        }
        DOMDocument* source = parsed.document;
        const int type = prop.sigType;

        OwnedDocument envelope;
        DOMDocument* output = source;
        if (type == SIG_TYPE_ENVELOPING) {
            envelope = newPlaceholderDocument();
            output = envelope.get();
        }
        DOMElement* walkRoot = output->getDocumentElement();

        Signature signature;
        DOMElement* signatureElement = signature.createBlank(output, key);
        if (signatureElement == nullptr) {
            recordError(kSignatureCreationFailed, "");
            code = kSignatureCreationFailed;
            return std::nullopt;
        }

        if (type == SIG_TYPE_DETACHED) {
            // Appended before the walk, so the groups count it as the last child.
            appendLineFeedAndSignature(walkRoot, signatureElement);
        } else if (type == SIG_TYPE_ENVELOPING) {
            DOMElement* object = output->createElementNS(nullptr, XmlText("Object"));
            signatureElement->appendChild(object);
            object->appendChild(output->importNode(source->getDocumentElement(), true));
            walkRoot = object;
            output->replaceChild(signatureElement, output->getDocumentElement())->release();
        }

        IdAllocator ids(prop.cURIId);
        DOMElement* lastSelected = nullptr;
        int32_t walkFailure = kSuccess;
        walkNodePaths(walkRoot, nodePaths, type, [&](DOMElement* current) {
            if (current == nullptr) {
                walkFailure = kUnexpectedException;  // the path led to no element
                return false;
            }
            const std::string id = ids.next();
            if (type == SIG_TYPE_DETACHED && current == walkRoot) {
                walkFailure = kDetachedDocumentElement;
                return false;
            }
            std::string uri;
            if (type != SIG_TYPE_ENVELOPED || current != walkRoot) {
                setId(current, id);
                uri = "#" + id;
            }
            DSIGReference* reference = signature.addReference(uri);
            if (type == SIG_TYPE_ENVELOPED) {
                reference->appendEnvelopedSignatureTransform();
                reference->appendCanonicalizationTransform(
                    DSIGConstants::s_unicodeStrURIEXC_C14N_NOC);
            }
            lastSelected = current;
            return true;
        });
        if (walkFailure == kUnexpectedException) {
            recordError(kUnexpectedException, "");
        }
        if (walkFailure != kSuccess) {
            code = walkFailure;
            return std::nullopt;
        }
        if (type == SIG_TYPE_ENVELOPED) {
            appendLineFeedAndSignature(lastSelected, signatureElement);
        }

        writeTrace("Signing.\r\n");
        securityCode = kSignatureComputationFailed;
        signature.sign(key);
        securityCode = kSecurityException;

        writeTrace("Getting the result.\r\n");
        return serializeDocument(output);
    } catch (...) {
        code = recordCurrentException(securityCode);
        return std::nullopt;
    }
}

}  // namespace

NOTAR_RESULT SignXMLFile(NOTAR_PROP prop) {
    writeTrace("Entering SignXMLFile().\r\n");
    char status[] = "XXXX";
    writeTrace("Clear error code.\r\n");
    resetLastError();
    StatusDialog dialog = StatusDialog::forSigning();

    // Text that selects nothing would sign nothing: refused before anything is asked.
    const std::string nodePaths = prop.xmlNodePaths != nullptr ? prop.xmlNodePaths : "";
    if (!nodePathsSelectAnything(nodePaths)) {
        return answer(std::nullopt, status, kInvalidParameters);
    }

    std::optional<std::string> xml;
    bool certificateKey = false;
    int32_t code = kSuccess;
    {
        SigningKey key;
        code = acquireSigningKey(prop, status, dialog, key, false);
        if (code != kSuccess) {
            return answer(std::nullopt, status, code);
        }
        certificateKey = !key.isHmac();
        xml = signDocument(prop, nodePaths, key, code);
    }  // the key's contexts are released here
    if (!xml) {
        return answer(std::nullopt, status, code);
    }
    if (prop.bShowDlg != 0 && certificateKey) {
        showStatusDialog(dialog);
    }
    writeTrace("Exiting SignXMLFile.\r\n");
    return answer(xml, status, getLastErrorCode());
}

}  // namespace notar2
