/*
 * Builds an XML signature element for a key and signs it. The order is createBlank, then
 * addReference for each resource, then sign: the blank element fixes the digest method that later
 * references take, and signing hands the key over. SignatureDocument wraps these steps for a
 * signature that is the root of its own new document.
 */
#include "dsig/Signature.h"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGKeyInfoX509.hpp>

#include "c14n/CanonicalTransforms.h"
#include "codes/ResultCodes.h"
#include "dsig/Base64References.h"
#include "dsig/EnvelopedTransforms.h"
#include "dsig/UrlResolver.h"
#include "keys/SigningKey.h"
#include "runtime/LastError.h"
#include "xades/QualifyingPropertiesWriter.h"
#include "xml/XmlText.h"

namespace notar2 {

namespace {

// The provider keeps a copy of the resolver for each signature it makes.
XSECProvider& withResolver(XSECProvider& provider) {
    UrlResolver resolver;
    provider.setDefaultURIResolver(&resolver);
    return provider;
}

}  // namespace

// The resolver is set while signature_ is being initialised, which works because provider_ is
// declared before it and already exists.
Signature::Signature(std::optional<XadesRequest> xades)
    : signature_(withResolver(provider_).newSignature()), xades_(std::move(xades)) {}

// The destructor's body runs before the members are destroyed, so the provider is still there to
// release the signature.
Signature::~Signature() { provider_.releaseSignature(signature_); }

xercesc::DOMElement* Signature::createBlank(xercesc::DOMDocument* document, const SigningKey& key) {
    signature_->setDSIGNSPrefix(XmlText("ds"));
    digestMethod_ = key.digestMethod();
    xercesc::DOMElement* element = signature_->createBlankSignature(
        document, DSIGConstants::s_unicodeStrURIC14N_NOC, XmlText(key.signatureMethod()));
    // An HMAC key is a shared secret without a certificate, so its signature gets no X509Data.
    if (element != nullptr && !key.isHmac()) {
        signature_->appendX509Data()->appendX509Certificate(XmlText(key.certificateText()));
    }
    element_ = element;
    return element;
}

DSIGReference* Signature::addReference(const std::string& uri) {
    return signature_->createReference(XmlText(uri), XmlText(digestMethod_));
}

int32_t Signature::sign(SigningKey& key, const ByteSources& carried) {
    std::optional<QualifyingPropertiesWriter> properties;
    if (xades_ && element_ != nullptr) {
        // The signed properties are covered by the signature and must be in place before it is
        // computed.
        properties.emplace(*xades_);
        properties->addSignedProperties(*signature_, element_, key.certificateText());
    }
    // The signature was built here, so its references already exist: loading it again from
    // its elements would replace them, and the library does not free the ones it replaces.
    supplyBase64Transforms(*signature_, carried);
    supplyEnvelopedTransforms(*signature_);
    supplyCanonicalTransforms(*signature_);
    signature_->setSigningKey(key.releaseKey());
    signature_->sign();
    // The time-stamp of XAdES-T is made over the signature value, which exists only after sign().
    if (properties && xades_->profile == SignatureProfile::XadesT) {
        return properties->addSignatureTimestamp();
    }
    return kSuccess;
}

SignatureDocument::SignatureDocument(const SigningKey& key, std::optional<XadesRequest> xades)
    : document_(newPlaceholderDocument()),
      signature_(std::move(xades)),
      element_(signature_.createBlank(document_.get(), key)) {
    if (element_ != nullptr) {
        // replaceChild hands back the ROOT placeholder it took out, which is released at once;
        // without a signature element the placeholder stays as the root.
        document_->replaceChild(element_, document_->getDocumentElement())->release();
    }
}

bool SignatureDocument::created() const {
    if (element_ == nullptr) {
        recordError(kSignatureCreationFailed, "");
    }
    return element_ != nullptr;
}

OwnedDocument newPlaceholderDocument() {
    xercesc::DOMImplementation* core =
        xercesc::DOMImplementationRegistry::getDOMImplementation(XmlText("Core"));
    return OwnedDocument(core->createDocument(nullptr, XmlText("ROOT"), nullptr));
}

}  // namespace notar2
