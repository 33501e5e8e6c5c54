/*
 * Builds the XAdES subtree inside a ds:Signature in two phases around the signing itself. The
 * first phase labels the data references, writes the signed properties and adds the Reference that
 * covers them. It also keeps pointers to the signature and QualifyingProperties elements, which
 * the second phase needs to find the signature value and to attach the time-stamp. The order is
 * therefore addSignedProperties, signing, addSignatureTimestamp, with the DOM document alive
 * throughout.
 */
#include "xades/QualifyingPropertiesWriter.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>

#include <ctime>
#include <stdexcept>
#include <vector>

#include "codes/ResultCodes.h"
#include "dsig/Algorithms.h"
#include "runtime/LastError.h"
#include "xades/DataObjectTypes.h"
#include "xades/SignatureValueText.h"
#include "xades/TimestampClient.h"
#include "xades/XadesNames.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMElement;

// Returns the new child, so calls can be nested or chained to build a path downwards. The document
// owns the node. Empty text adds no text node.
DOMElement* append(DOMElement* parent, const char* ns, const std::string& qualifiedName,
                   const std::string& text = {}) {
    DOMDocument* document = parent->getOwnerDocument();
    DOMElement* element = document->createElementNS(XmlText(ns), XmlText(qualifiedName));
    if (!text.empty()) {
        element->appendChild(document->createTextNode(XmlText(text)));
    }
    parent->appendChild(element);
    return element;
}

DOMElement* appendXades(DOMElement* parent, const std::string& localName,
                        const std::string& text = {}) {
    return append(parent, kXadesNamespace, std::string(kXadesPrefix) + ":" + localName, text);
}

// Marking the attribute as an ID lets getElementById resolve "#id" references to the element. The
// attribute must exist before it can be marked, so the two calls cannot be swapped.
void setId(DOMElement* element, const std::string& id) {
    const XmlText name("Id");
    element->setAttributeNS(nullptr, name, XmlText(id));
    element->setIdAttributeNS(nullptr, name, true);
}

// The result has 20 characters plus the terminator, within the 32 of the buffer. gmtime_r fills a
// local struct, so no static buffer is shared between threads.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Pairs a reference's Id with its type, held until the DataObjectFormat elements can be written.
struct DataObject {
    std::string referenceId;
    std::string mimeType;
};

}  // namespace

void QualifyingPropertiesWriter::addSignedProperties(DSIGSignature& signature,
                                                     DOMElement* signatureElement,
                                                     const std::string& certificateBase64) {
    signatureElement_ = signatureElement;
    DOMDocument* document = signatureElement->getOwnerDocument();
    const std::string& id = request_.signatureId;
    setId(signatureElement, id);

    // Every reference made so far signs data: each gets an Id its format can point at.
    std::vector<DataObject> objects;
    DSIGReferenceList* references = signature.getReferenceList();
    // Must run before the Reference to SignedProperties is created, or that one would get a data
    // format too. With signatureId "sig" the first reference becomes "sig-ref1", the second
    // "sig-ref2".
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGReference* reference = references->item(i);
        DataObject object{id + "-ref" + std::to_string(i + 1),
                          dataObjectType(*reference, document)};
        reference->setId(XmlText(object.referenceId));
        objects.push_back(std::move(object));
    }

    Bytes certificate;
    // Throws before any element is appended; by then only the Ids have been set.
    if (!fromBase64(certificateBase64, certificate) || certificate.empty()) {
        throw std::runtime_error("The signing certificate cannot be decoded.");
    }
    const char* digestUri = digestMethodUri(request_.digest);

    DOMElement* object = append(signatureElement, kSignatureNamespaceUri, "ds:Object");
    signatureElement->appendChild(document->createTextNode(XmlText("\n")));
    qualifying_ = appendXades(object, "QualifyingProperties");
    // createElementNS binds the prefix to a node but adds no declaration attribute. Declared here,
    // it is in scope for every xades element below.
    qualifying_->setAttributeNS(XmlText(kXmlnsNamespace),
                                XmlText(std::string("xmlns:") + kXadesPrefix),
                                XmlText(kXadesNamespace));
    qualifying_->setAttributeNS(nullptr, XmlText("Target"), XmlText("#" + id));

    DOMElement* signedProperties = appendXades(qualifying_, "SignedProperties");
    const std::string signedPropertiesId = id + "-signedprops";
    // This Id must match the URI of the Reference created at the end, which is "#sig-signedprops"
    // for signatureId "sig".
    setId(signedProperties, signedPropertiesId);
    DOMElement* signatureProperties = appendXades(signedProperties, "SignedSignatureProperties");
    appendXades(signatureProperties, "SigningTime", utcNow());
    DOMElement* cert =
        appendXades(appendXades(signatureProperties, "SigningCertificateV2"), "Cert");
    DOMElement* certDigest = appendXades(cert, "CertDigest");
    append(certDigest, kSignatureNamespaceUri, "ds:DigestMethod")
        ->setAttributeNS(nullptr, XmlText("Algorithm"), XmlText(digestUri));
    // Hashes the decoded certificate, not its Base64 text, with the same request digest that
    // DigestMethod names.
    append(certDigest, kSignatureNamespaceUri, "ds:DigestValue",
           toBase64(digestOf(messageDigest(request_.digest), certificate)));

    DOMElement* dataProperties = appendXades(signedProperties, "SignedDataObjectProperties");
    for (const DataObject& data : objects) {
        DOMElement* format = appendXades(dataProperties, "DataObjectFormat");
        format->setAttributeNS(nullptr, XmlText("ObjectReference"),
                               XmlText("#" + data.referenceId));
        appendXades(format, "MimeType", data.mimeType);
    }

    // The content of SignedProperties must not change once signing has digested it through this
    // Reference. The Type attribute tells a verifier that the target is the signed properties
    // rather than data.
    DSIGReference* reference = signature.createReference(
        XmlText("#" + signedPropertiesId), XmlText(digestUri), XmlText(kSignedPropertiesType));
    reference->appendCanonicalizationTransform(DSIGConstants::s_unicodeStrURIC14N_NOC);
}

int32_t QualifyingPropertiesWriter::addSignatureTimestamp() {
    // Without an earlier addSignedProperties the element pointer is still null, which ends in the
    // recorded failure below instead of a dereference.
    const DOMElement* value =
        signatureElement_ != nullptr ? signatureValueElement(*signatureElement_) : nullptr;
    const auto canonical =
        value != nullptr ? canonicalElement(*value, kInclusiveC14n) : std::nullopt;
    if (!canonical) {
        recordError(kSignatureComputationFailed, "The signature has no value to time-stamp.");
        return kSignatureComputationFailed;
    }
    // The authority is asked before the DOM is touched, so a failed request leaves the signature
    // as it was, without a half-built UnsignedProperties.
    const TimestampOutcome outcome = requestTimestamp(request_.timestampUrl, *canonical);
    if (outcome.code != kSuccess) {
        recordError(outcome.code, outcome.message);
        return outcome.code;
    }
    // A sibling of SignedProperties, hence outside what its Reference digests: adding it after
    // signing leaves that digest valid.
    DOMElement* unsignedProperties = appendXades(qualifying_, "UnsignedProperties");
    DOMElement* stamp = appendXades(appendXades(unsignedProperties, "UnsignedSignatureProperties"),
                                    "SignatureTimeStamp");
    // The suffix is fixed, so call this once per signature; a second call would repeat the Id.
    setId(stamp, request_.signatureId + "-ts1");
    // Names the method used for the stamped bytes above. Change both together, or a verifier will
    // recompute different bytes.
    append(stamp, kSignatureNamespaceUri, "ds:CanonicalizationMethod")
        ->setAttributeNS(nullptr, XmlText("Algorithm"), XmlText(kInclusiveC14n));
    appendXades(stamp, "EncapsulatedTimeStamp", toBase64(outcome.token));
    return kSuccess;
}

}  // namespace notar2
