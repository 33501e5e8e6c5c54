// Verification of the first XML signature of a document, with the checks of the signer's
// certificate, the status string and the four-line status window.
#include "verify/VerifySignature.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyHMAC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>
#include <xsec/enc/XSECCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECKeyInfoResolverDefault.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/framework/XSECProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/EngineStrings.h"
#include "c14n/CanonicalTransforms.h"
#include "certs/CertFunctions.h"
#include "certs/CertificateChecks.h"
#include "certs/CertificateStatus.h"
#include "codes/ResultCodes.h"
#include "dialogs/Dialogs.h"
#include "dsig/AlgorithmHandlers.h"
#include "dsig/Base64References.h"
#include "dsig/EnvelopedTransforms.h"
#include "dsig/UrlResolver.h"
#include "dsig/XPathTransforms.h"
#include "paths/PathFailures.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/Trace.h"
#include "verify/ReferenceChecks.h"
#include "verify/SignerCertificate.h"
#include "verify/StreamedReferences.h"
#include "xades/Digests.h"
#include "xades/XadesProperties.h"
#include "xades/XadesVerification.h"
#include "xml/DocumentParser.h"
#include "xml/IdAttributes.h"
#include "xml/SafeParser.h"
#include "xml/SignatureElements.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

constexpr const char* kSignatureNamespace = "http://www.w3.org/2000/09/xmldsig#";

// A verify-only provider context, released when the verification ends.
class VerifyContext {
  public:
    explicit VerifyContext(uint32_t type) {
        auto acquire = NOTAR2_CERT_FUNCTION(CryptAcquireContextA);
        if (acquire == nullptr ||
            acquire(&context_, nullptr, nullptr, type, CRYPT_VERIFYCONTEXT) == 0) {
            context_ = 0;
        }
    }
    ~VerifyContext() {
        auto release = NOTAR2_CERT_FUNCTION(CryptReleaseContext);
        if (context_ != 0 && release != nullptr) {
            release(context_, 0);
        }
    }
    VerifyContext(const VerifyContext&) = delete;
    VerifyContext& operator=(const VerifyContext&) = delete;
    explicit operator bool() const { return context_ != 0; }

  private:
    HCRYPTPROV context_ = 0;
};

// The first element below `from`, in document order, with this local name and namespace.
const DOMElement* findElement(const DOMNode* from, const XMLCh* localName, const XMLCh* ns) {
    for (const DOMNode* child = from->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE &&
            child->getNodeType() != DOMNode::ENTITY_REFERENCE_NODE) {
            continue;
        }
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && child->getLocalName() != nullptr &&
            xercesc::XMLString::equals(child->getLocalName(), localName) &&
            xercesc::XMLString::equals(child->getNamespaceURI(), ns)) {
            return static_cast<const DOMElement*>(child);
        }
        if (const DOMElement* found = findElement(child, localName, ns)) {
            return found;
        }
    }
    return nullptr;
}

// The first element below `from`, in document order, with this local name in the signature
// namespace.  The names are converted once, not at every element of the walk.
const DOMElement* findSignatureElement(const DOMNode* from, const char* localName) {
    return findElement(from, XmlText(localName), XmlText(kSignatureNamespace));
}

int32_t fail(int32_t code, const std::string& message = "") {
    recordError(code, message);
    return code;
}

// What a verification answers when the texts taken while parsing cannot stand in for the
// tree's: the document is parsed again, keeping everything, and verified from the start.
constexpr int32_t kParseAgain = INT32_MIN;

struct Evaluation {
    const NOTAR_PROP& prop;
    char* status;
    StatusDialog& dialog;
    bool hmac = false;
    bool parsedOnce = false;  // the reading phase ended
    // The signature value and every reference verified, whatever else was found.
    bool signatureIntact = false;
};

// The document's size for the progress of its parse; 0 (not known) for a URL.
std::uint64_t documentBytes(const char* fileName) {
    struct stat status {};
    if (std::strstr(fileName, "://") != nullptr || ::stat(fileName, &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// From loading the signature to the verdict: 1, or the code of the failure.  `streamed`
// (or null) holds the digests of the texts diverted while parsing.
int32_t verifyLoaded(DSIGSignature& signature, const DOMElement& signatureElement,
                     const std::set<std::string>& twice, Evaluation& evaluation,
                     StreamedReferences* streamed) {
    if (const DOMElement* signedInfo = childSignatureElement(signatureElement, "SignedInfo")) {
        const std::string refused = refusedHmacOutputLength(*signedInfo);
        if (!refused.empty()) {
            return fail(kSignatureComputationFailed, refused);
        }
    }
    const DOMElement* keyInfo = childSignatureElement(signatureElement, "KeyInfo");
    if (keyInfo != nullptr) {
        const std::string refused = refusedRetrievalMethod(*keyInfo);
        if (!refused.empty()) {
            return fail(kSignatureComputationFailed, refused);
        }
    }
    {
        const XPointerTransformsHidden hidden(signatureElement);
        signature.load();
    }
    if (streamed != nullptr && !streamed->matches(signature)) {
        return kParseAgain;  // before anything is asked or checked
    }
    evaluation.hmac = toUtf8(signature.getAlgorithmURI()).find("#hmac-") != std::string::npos;

    const auto xades = XadesVerification::find(signatureElement);
    std::string certificateText;  // of the key the signature is checked with
    if (evaluation.hmac) {
        writeTrace("Is HMAC? Yes.\r\n");
        const char* given = evaluation.prop.hmacPassword;
        const std::string password =
            given != nullptr && given[0] != '\0' ? std::string(given) : promptHmacPassword();
        if (password.empty()) {
            return fail(kHmacPasswordMissing);
        }
        writeTrace("Set HMAC Key.\r\n");
        auto key = std::make_unique<OpenSSLCryptoKeyHMAC>();
        key->setKey(reinterpret_cast<unsigned char*>(const_cast<char*>(password.data())),
                    static_cast<unsigned int>(password.size()));
        signature.setSigningKey(key.release());
    } else {
        writeTrace("Is HMAC? No.\r\n");
        // The certificate judged is the signer's, and its key is the one the signature is
        // verified with: the status then speaks of the actual signer.
        SignerChoice signer =
            keyInfo != nullptr
                ? chooseSigner(signature, *keyInfo, xades ? xades->signingCertificate() : nullptr)
                : SignerChoice{};
        // A XAdES signature may carry its signer's certificate among its certificate values
        // instead of in KeyInfo.
        if (signer.certificate.empty() && !signer.key && xades) {
            const auto properties = XadesProperties::find(signatureElement);
            const std::string der = properties ? properties->namedCertificateValue() : "";
            if (!der.empty()) {
                signer = SignerChoice{};
                signer.certificate = toBase64(Bytes(der.begin(), der.end()));
            }
        }
        if (signer.failure != 0) {
            return fail(signer.failure, signer.message);
        }
        if (!signer.certificate.empty()) {
            certificateText = signer.certificate;
            const std::string& text = certificateText;
            evaluation.dialog.certificateText = text;
            evaluation.status[kTimePosition] = checkEncodedCertificateTime(text) ? '1' : '0';
            checkEncodedCertificateChain(text, evaluation.status, evaluation.prop.bCheckCRL != 0,
                                         signer.carried.get());
            OpenSSLCryptoX509 x509;
            x509.loadX509Base64Bin(text.data(), static_cast<unsigned int>(text.size()));
            signature.setSigningKey(x509.clonePublicKey());
        } else if (signer.key) {
            signature.setSigningKey(signer.key.release());
        }
    }

    const std::string ambiguous = ambiguousReference(signature, twice);
    if (!ambiguous.empty()) {
        return fail(kSignatureInvalid,
                    "The Id \"" + ambiguous + "\" stands on more than one element.");
    }
    const std::string undecodable = undecodableDigest(signatureElement);
    if (!undecodable.empty()) {
        return fail(kSignatureComputationFailed, undecodable);
    }
    // A finding in the signed properties keeps its code, but the signature value and the
    // references are still checked: position 3 speaks of them alone.
    const int32_t propertiesCode =
        xades ? xades->checkSignedProperties(signature, certificateText) : kSuccess;
    supplyXPathTransforms(signature);
    supplyBase64Transforms(signature);
    supplyEnvelopedTransforms(signature);
    supplyCanonicalTransforms(signature);
    writeTrace("Verifying signature...\r\n");
    beginProgress(NOTAR_PHASE_VERIFYING, 0);
    checkProgress();
    std::string messages;
    const bool valid =
        streamed != nullptr ? streamed->verify(signature, messages) : signature.verify();
    writeTrace("Verify signature end.\r\n");
    checkProgress();
    if (!valid) {
        if (streamed == nullptr) {
            messages = toUtf8(signature.getErrMsgs());
        }
        std::function<bool(const DSIGReference&)> digestMatches;
        if (streamed != nullptr) {
            digestMatches = [streamed](const DSIGReference& r) { return streamed->checkHash(r); };
        }
        return fail(xades ? xades->coreFailureCode(signature, digestMatches) : kSignatureInvalid,
                    messages);
    }
    evaluation.signatureIntact = true;
    if (propertiesCode != kSuccess) {
        return propertiesCode;
    }
    return xades ? xades->checkTimestamps() : kSuccess;
}

// Parses and verifies the document; with `streamed`, carried texts are digested while parsing
// instead of being kept, and kParseAgain says that the document must be verified without.
int32_t evaluateDocument(Evaluation& evaluation, StreamedReferences* streamed) {
    SafeParser parser;
    parser.divertText(streamed);
    writeTrace("Parsing...\r\n");
    ParsedDocument parsed;
    try {
        parsed = parseDocument(parser.parser(), evaluation.prop.cFileNames);
    } catch (...) {
        return recordCurrentException(kSignatureComputationFailed);
    }
    checkProgress();  // a cancel stops the parse with an error of its own
    if (parsed.errorCount > 0) {
        return fail(kXmlParseFailed, parsed.firstError);
    }
    writeTrace("Parsing end.\r\n");
    if (!evaluation.parsedOnce) {
        evaluation.parsedOnce = true;
        endProgress();
    }
    DOMDocument* document = parsed.document;

    const DOMElement* signatureElement = findSignatureElement(document, "Signature");
    if (signatureElement == nullptr) {
        return fail(kSignatureCreationFailed);
    }
    const std::set<std::string> twice = registerIdAttributes(document);
    if (streamed != nullptr && !streamed->diverted()) {
        streamed = nullptr;
    }
    if (streamed != nullptr && !streamed->usable(*document, *signatureElement, twice)) {
        return kParseAgain;
    }

    XSECProvider provider;
    UrlResolver resolver(referenceFolder(evaluation.prop.cFileNames));
    provider.setDefaultURIResolver(&resolver);
    DSIGSignature* signature =
        provider.newSignatureFromDOM(document, const_cast<DOMElement*>(signatureElement));
    // Deleting a provider does not free its signatures.
    const std::unique_ptr<DSIGSignature, std::function<void(DSIGSignature*)>> owner(
        signature, [&provider](DSIGSignature* s) { provider.releaseSignature(s); });
    XSECKeyInfoResolverDefault keyResolver;
    signature->setKeyInfoResolver(&keyResolver);
    try {
        return verifyLoaded(*signature, *signatureElement, twice, evaluation, streamed);
    } catch (const XSECException& e) {
        return fail(kSignatureComputationFailed, toUtf8(e.getMsg()));
    } catch (const XSECCryptoException& e) {
        return fail(kSignatureComputationFailed, e.getMsg());
    }
}

int32_t evaluate(Evaluation& evaluation) {
    const VerifyContext dss(PROV_DSS);
    if (!dss) {
        return fail(kDssContextFailed);
    }
    const VerifyContext rsa(PROV_RSA_FULL);
    if (!rsa) {
        return fail(kRsaContextFailed);
    }

    if (evaluation.prop.cFileNames == nullptr) {
        return fail(kXmlParseFailed, "No document was named.");
    }
    beginProgress(NOTAR_PHASE_READING, documentBytes(evaluation.prop.cFileNames));
    StreamedReferences streamed;
    const int32_t outcome = evaluateDocument(evaluation, &streamed);
    return outcome != kParseAgain ? outcome : evaluateDocument(evaluation, nullptr);
}

}  // namespace

NOTAR_RESULT VerifySignature(NOTAR_PROP prop) {
    writeTrace("Entering VerifySignature()\r\n");
    resetLastError();
    char status[] = "XXXX";
    StatusDialog dialog = StatusDialog::forVerification();
    Evaluation evaluation{prop, status, dialog};
    try {
        writeTrace("Evaluating...\r\n");
        try {
            evaluate(evaluation);  // its code is the first one recorded
        } catch (...) {
            fail(kUnexpectedException);
        }
        writeTrace("Evaluating End.\r\n");
        if (progressCancelled()) {
            return {nullptr, nullptr, kCancelledByCaller};  // no window for a cancelled check
        }
        status[kSignaturePosition] = evaluation.signatureIntact ? '1' : '0';
        if (prop.bShowDlg != 0 && !evaluation.hmac) {
            dialog.lines[StatusDialog::kVerifyTime] = timeStatusText(status[kTimePosition]);
            dialog.lines[StatusDialog::kVerifyChain] = chainStatusText(status[kChainPosition]);
            dialog.lines[StatusDialog::kVerifySignature] =
                signatureStatusText(status[kSignaturePosition]);
            dialog.lines[StatusDialog::kVerifyRevocation] =
                revocationStatusText(status[kRevocationPosition]);
            showStatusDialog(dialog);
        }
        return {nullptr, newResultString(status), getLastErrorCode()};
    } catch (...) {
        return {nullptr, newResultString(status), kUnexpectedException};
    }
}

}  // namespace notar2
