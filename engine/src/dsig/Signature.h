// An XML signature being made: the provider and signature objects, released together.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/framework/XSECProvider.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dsig/Algorithms.h"
#include "dsig/ByteSource.h"
#include "xades/XadesRequest.h"

namespace notar2 {

class SigningKey;

class Signature {
  public:
    // With `xades`, the signature gets that Id and the XAdES properties when it is signed.
    explicit Signature(std::optional<XadesRequest> xades = std::nullopt);
    ~Signature();  // a provider does not free its signatures when deleted
    Signature(const Signature&) = delete;
    Signature& operator=(const Signature&) = delete;

    // The blank Signature element ("ds" prefix, Canonical XML 1.0 without comments, the
    // key's method) in `document`, with KeyInfo holding the certificate of a certificate key.
    // Null when the library could not make it.  References added after it use the key's
    // digest.
    xercesc::DOMElement* createBlank(xercesc::DOMDocument* document, const SigningKey& key);

    DSIGReference* addReference(const std::string& uri);

    // Signs with the key, which the signature takes over.  The Base64 references to carried
    // content digest the bytes of their sources in `carried`.  A XAdES signature gets its
    // signed properties first and, for XAdES-T, its time-stamp after.  Returns 1, or the
    // recorded failure of the time-stamp (-55 to -57): then the signature must not be used.
    int32_t sign(SigningKey& key, const ByteSources& carried = {});

    DSIGSignature* operator->() const { return signature_; }

  private:
    XSECProvider provider_;
    DSIGSignature* signature_;
    const char* digestMethod_ = digestMethodUri(DigestAlgorithm::Sha1);
    std::optional<XadesRequest> xades_;
    xercesc::DOMElement* element_ = nullptr;
};

struct DocumentReleaser {
    void operator()(xercesc::DOMDocument* document) const { document->release(); }
};
using OwnedDocument = std::unique_ptr<xercesc::DOMDocument, DocumentReleaser>;

// A new document, without namespace or document type, whose document element is a
// placeholder named ROOT.
OwnedDocument newPlaceholderDocument();

// A new document whose document element is a blank signature made for a key: the frame of
// the signatures over files and web resources.
class SignatureDocument {
  public:
    explicit SignatureDocument(const SigningKey& key,
                               std::optional<XadesRequest> xades = std::nullopt);

    // False, with -9 recorded, when the library could not make the Signature element.
    bool created() const;
    xercesc::DOMDocument* document() const { return document_.get(); }
    xercesc::DOMElement* element() const { return element_; }
    Signature& signature() { return signature_; }

  private:
    OwnedDocument document_;  // outlives the signature, which points into it
    Signature signature_;
    xercesc::DOMElement* element_;
};

}  // namespace notar2
