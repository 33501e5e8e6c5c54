/*
 * Collects the texts of the first ds:Signature while the parser streams the document. startElement
 * tracks the depth and, inside the signature, sets flags or points target_ at the string to fill;
 * characters appends to it, and endElement closes it and decides when reading is over. The flags
 * tie equal element names to their place, so a DigestValue counts only inside the CertDigest of
 * the first Cert. result() is meaningful only once the scan has ended.
 */
#include "XadesScan.h"

#include <notar2/DocumentScan.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace notar2::xades {
namespace {

using xercesc::XMLString;

constexpr char16_t kDsig[] = u"http://www.w3.org/2000/09/xmldsig#";
constexpr char16_t kXades[] = u"http://uri.etsi.org/01903/v1.3.2#";
constexpr char16_t kXades141[] = u"http://uri.etsi.org/01903/v1.4.1#";
constexpr char16_t kSignedPropertiesType[] = u"http://uri.etsi.org/01903#SignedProperties";
// No text the facts need comes near this; a hostile document cannot make us hold more.
constexpr std::size_t kTextLimit = 1 << 20;

// Converts Xerces' UTF-16 text to UTF-8. The bytes are copied because the transcoder frees its
// buffer on return.
std::string utf8(const XMLCh* text, XMLSize_t length) {
    if (text == nullptr || length == 0) {
        return std::string();
    }
    xercesc::TranscodeToStr narrow(text, length, "UTF-8");
    return std::string(reinterpret_cast<const char*>(narrow.str()), narrow.length());
}

std::string utf8(const XMLCh* text) {
    return text == nullptr ? std::string() : utf8(text, XMLString::stringLen(text));
}

}  // namespace

void XadesHandler::startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*,
                                const xercesc::Attributes& attributes) {
    // Counted even after done_ is set, to stay in step with the decrement in endElement if more
    // events arrive.
    ++depth_;
    if (done_) {
        return;
    }
    const bool ds = XMLString::equals(uri, kDsig);
    const bool xa = XMLString::equals(uri, kXades);
    // Until a signature starts, only its start tag matters. signatureDepth_ is never reset, so a
    // later signature cannot replace the first.
    if (signatureDepth_ == 0) {
        if (ds && XMLString::equals(localName, u"Signature")) {
            signatureDepth_ = depth_;
        }
        return;
    }
    // Level 0 is the signature itself. With ds:Signature at depth 3, ds:SignedInfo at depth 4 has
    // level 1 and its ds:Reference at depth 5 has level 2, so references nested elsewhere do not
    // count.
    const long level = depth_ - signatureDepth_;
    if (level == 1 && ds) {
        inSignedInfo_ = XMLString::equals(localName, u"SignedInfo");
        inKeyInfo_ = XMLString::equals(localName, u"KeyInfo");
    }
    if (inSignedInfo_ && level == 2 && ds && XMLString::equals(localName, u"Reference")) {
        const XMLCh* type = attributes.getValue(u"Type");
        signedPropertiesReferenced_ |= XMLString::equals(type, kSignedPropertiesType);
    }
    if (inKeyInfo_ && ds && XMLString::equals(localName, u"X509Certificate")) {
        // Each one: the engine verifies with the one the signed properties name.
        texts_.keyInfoCertificates.emplace_back();
        // The pointer is taken after the new entry is added, because growing the vector can move
        // its strings.
        capture(texts_.keyInfoCertificates.back());
    }
    // Only the first Cert is read; the digests of further ones are skipped.
    if (ds && inCertDigest_ && certCount_ == 1) {
        if (XMLString::equals(localName, u"DigestMethod")) {
            texts_.certDigestMethod = utf8(attributes.getValue(u"Algorithm"));
        } else if (XMLString::equals(localName, u"DigestValue")) {
            capture(texts_.certDigestValue);
        }
    }
    if (XMLString::equals(localName, u"ArchiveTimeStamp") &&
        (xa || XMLString::equals(uri, kXades141))) {
        texts_.archiveTimestamp = true;
    }
    if (!xa) {
        return;
    }
    if (XMLString::equals(localName, u"CertificateValues") ||
        XMLString::equals(localName, u"RevocationValues")) {
        texts_.validationData = true;
    }
    if (XMLString::equals(localName, u"QualifyingProperties")) {
        qualifying_ = true;
    } else if (XMLString::equals(localName, u"SigningTime") && texts_.signingTime.empty()) {
        capture(texts_.signingTime);
    } else if (XMLString::equals(localName, u"SigningCertificateV2")) {
        texts_.signingCertificate = true;
        inSigningCertificate_ = true;
    } else if (inSigningCertificate_ && XMLString::equals(localName, u"Cert")) {
        ++certCount_;
    } else if (inSigningCertificate_ && XMLString::equals(localName, u"CertDigest")) {
        inCertDigest_ = true;
    } else if (inSigningCertificate_ && certCount_ == 1 &&
               XMLString::equals(localName, u"IssuerSerialV2")) {
        capture(texts_.issuerSerial);
    } else if (XMLString::equals(localName, u"SignatureTimeStamp")) {
        ++timestampCount_;
        texts_.timestamp = true;
    } else if (timestampCount_ == 1 && XMLString::equals(localName, u"EncapsulatedTimeStamp") &&
               texts_.encapsulatedTimestamp.empty()) {
        capture(texts_.encapsulatedTimestamp);
    }
}

void XadesHandler::endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*) {
    if (!done_ && signatureDepth_ != 0) {
        // Any end tag stops the capture, so white space between elements is not added to a text.
        target_ = nullptr;
        const long level = depth_ - signatureDepth_;
        if (level == 1 && inSignedInfo_) {
            inSignedInfo_ = false;
            // Without a reference to signed properties the handler is finished here, before any
            // ds:Object that follows is read.
            done_ = !signedPropertiesReferenced_;
        } else if (level == 1) {
            inKeyInfo_ = false;
        } else if (level == 0) {
            done_ = true;
        }
        if (XMLString::equals(uri, kXades)) {
            if (XMLString::equals(localName, u"SigningCertificateV2")) {
                inSigningCertificate_ = false;
            } else if (XMLString::equals(localName, u"CertDigest")) {
                inCertDigest_ = false;
            }
        }
    }
    // Lowered last, so that the level above is the one the element had at its start tag.
    --depth_;
}

// The parser may deliver one text in several pieces, hence the append. The limit is tested before
// appending, so the last piece may carry the text past it.
void XadesHandler::characters(const XMLCh* const chars, const XMLSize_t length) {
    if (target_ != nullptr && target_->size() < kTextLimit) {
        target_->append(utf8(chars, length));
    }
}

std::optional<XadesTexts> XadesHandler::result() const {
    // A document that ends or breaks off inside the signature leaves done_ false, and its partial
    // texts are withheld.
    const bool complete = done_ && signatureDepth_ != 0 && !inSignedInfo_;
    return complete && qualifying_ ? std::optional<XadesTexts>(texts_) : std::nullopt;
}

// Directs the following character data into `target`, which must stay in place until the next end
// tag.
void XadesHandler::capture(std::string& target) {
    target.clear();
    target_ = &target;
}

std::optional<XadesTexts> scanXades(const std::string& path) {
    XadesHandler handler;
    return scanDocument(path, handler) ? handler.result() : std::nullopt;
}

}  // namespace notar2::xades
