// Signing chosen elements of one XML document: detached (the signature added to the
// document), enveloped (the signature inside the last chosen element) or enveloping (a new
// document: the signature holding a copy of the document).
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "codes/ResultCodes.h"
#include "dsig/Signature.h"
#include "keys/SigningKey.h"
#include "paths/FileContent.h"
#include "paths/PathFailures.h"
#include "paths/SigningPath.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/Trace.h"
#include "xades/XadesRequest.h"
#include "xml/DocumentParser.h"
#include "xml/DocumentWriter.h"
#include "xml/IdAllocator.h"
#include "xml/IdAttributes.h"
#include "xml/NodePathWalk.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using namespace xercesc;

// Room for the signature beside the document's own text, which it rarely exceeds.
constexpr std::uintmax_t kSignatureAllowance = 16 * 1024;

void appendLineFeedAndSignature(DOMElement* parent, DOMElement* signature) {
    parent->appendChild(parent->getOwnerDocument()->createTextNode(XmlText("\n")));
    parent->appendChild(signature);
}

// The document, the signature over the selected elements, and the signed text.
// Returns the text, or nothing with `code` set.
std::optional<ResultText> signDocument(const NOTAR_PROP& prop, const SigningOptions& options,
                                       const std::string& nodePaths, SigningKey& key,
                                       int32_t& code) {
    int32_t securityCode = kSecurityException;
    try {
        writeTrace("Parsing File.\r\n");
        beginProgress(NOTAR_PHASE_READING, progressBytesOf(prop.cFileNames));
        const ParsedDocument parsed = parseDocument(prop.cFileNames);
        writeTrace("End.\r\n");
        checkProgress();  // a cancel stops the parse with an error of its own
        if (parsed.errorCount > 0) {
            recordError(kXmlParseFailed, parsed.firstError);
            code = kXmlParseFailed;
            return std::nullopt;
        }
        endProgress();
        DOMDocument* source = parsed.document;
        const int type = prop.sigType;

        OwnedDocument envelope;
        DOMDocument* output = source;
        if (type == SIG_TYPE_ENVELOPING) {
            envelope = newPlaceholderDocument();
            output = envelope.get();
        }
        DOMElement* walkRoot = output->getDocumentElement();

        Signature signature(xadesRequestFor(prop, options));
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
        IdClaims claims;  // the document's own Ids, read when the first element gets one
        bool claimsRead = false;
        DOMElement* lastSelected = nullptr;
        int32_t walkFailure = kSuccess;
        walkNodePaths(walkRoot, nodePaths, type, [&](DOMElement* current) {
            if (current == nullptr) {
                walkFailure = kUnexpectedException;  // the path led to no element
                return false;
            }
            const bool givesId = type != SIG_TYPE_ENVELOPED || current != walkRoot;
            if (givesId && !claimsRead) {
                claims.addExisting(output->getDocumentElement());
                claimsRead = true;
            }
            const std::string id = ids.next(claims);
            if (type == SIG_TYPE_DETACHED && current == walkRoot) {
                walkFailure = kDetachedDocumentElement;
                return false;
            }
            std::string uri;
            if (givesId) {
                claims.claim(current, id);
                setIdAttribute(current, id);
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
        } else if (const auto taken = claims.conflict(); walkFailure == kSuccess && taken) {
            recordError(kSignatureComputationFailed, idTakenMessage(*taken));
            walkFailure = kSignatureComputationFailed;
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
        // The canonical bytes digested, of a total not known beforehand.
        beginProgress(NOTAR_PHASE_DIGESTING, 0);
        code = signature.sign(key);
        checkProgress();
        if (code != kSuccess) {
            return std::nullopt;
        }
        securityCode = kSecurityException;

        writeTrace("Getting the result.\r\n");
        // Written into the block that is handed to the caller, sized for the document and
        // its signature, so that a large text is neither copied nor grown on its way out.
        std::error_code unknown;
        const std::uintmax_t documentSize = std::filesystem::file_size(prop.cFileNames, unknown);
        DocumentText text =
            writeDocumentText(output, unknown ? 0 : documentSize + kSignatureAllowance);
        const std::size_t length = text.length;
        return ResultText::adopt(text.block.release(), length);
    } catch (...) {
        code = recordCurrentException(securityCode);
        return std::nullopt;
    }
}

}  // namespace

NOTAR_RESULT SignXMLFile(NOTAR_PROP prop, const SigningOptions& options) {
    const std::string nodePaths = prop.xmlNodePaths != nullptr ? prop.xmlNodePaths : "";
    PathFrame frame{"Entering SignXMLFile().\r\n", "Exiting SignXMLFile.\r\n", false, {}};
    // Text that selects nothing would sign nothing: refused before anything is asked.
    frame.beforeKey = [&] {
        return nodePathsSelectAnything(nodePaths) ? kSuccess : kInvalidParameters;
    };
    return runSigningPath(prop, options, frame, [&](SigningKey& key, int32_t& code) {
        return signDocument(prop, options, nodePaths, key, code);
    });
}

}  // namespace notar2
