/*
 * Picks the algorithm URIs out of the first XML signature in a document, and shortens and
 * classifies their names. readSignatureAlgorithms runs the handler over the file; startElement and
 * endElement follow the nesting by depth and set done_ when there is nothing more to learn.
 * result() gives the findings only if the end of SignedInfo was reached. The name functions work
 * on plain text and need no scan.
 */
#include "SignatureAlgorithms.h"

#include <notar2/DocumentScan.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace notar2::cli {
namespace {

using xercesc::XMLString;

constexpr char16_t kDsigNamespace[] = u"http://www.w3.org/2000/09/xmldsig#";

// Namespaces whose algorithm URIs are the namespace followed by the algorithm's name.
constexpr const char* kAlgorithmNamespaces[] = {
    "http://www.w3.org/2000/09/xmldsig#",      "http://www.w3.org/2001/04/xmldsig-more#",
    "http://www.w3.org/2001/04/xmlenc#",       "http://www.w3.org/2009/xmldsig11#",
    "http://www.w3.org/2007/05/xmldsig-more#",
};

std::string utf8(const XMLCh* text) {
    // Xerces returns null for an attribute that is absent, which becomes an empty URI here.
    if (text == nullptr) {
        return std::string();
    }
    xercesc::TranscodeToStr narrow(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(narrow.str()), narrow.length());
}

}  // namespace

void SignatureAlgorithmsHandler::startElement(const XMLCh* uri, const XMLCh* localName,
                                              const XMLCh*, const xercesc::Attributes& attributes) {
    // Counted before any early return, since endElement lowers the depth for each element,
    // whatever its namespace.
    ++depth_;
    if (done_ || !XMLString::equals(uri, kDsigNamespace)) {
        return;
    }
    if (signatureDepth_ == 0) {
        if (XMLString::equals(localName, u"Signature")) {
            signatureDepth_ = depth_;
        }
        return;
    }
    // The level is relative to the signature: if Signature is at depth 3, SignedInfo at 4 has
    // level 1, Reference level 2 and DigestMethod level 3. Elements of the same name at other
    // levels are ignored.
    const long level = depth_ - signatureDepth_;
    if (level == 1 && XMLString::equals(localName, u"SignedInfo")) {
        inSignedInfo_ = true;
    } else if (inSignedInfo_ && level == 2 && XMLString::equals(localName, u"SignatureMethod")) {
        found_.signatureMethod = utf8(attributes.getValue(u"Algorithm"));
    } else if (inSignedInfo_ && level == 2 && XMLString::equals(localName, u"Reference")) {
        inReference_ = true;
        // The entry is added before its digest is known, so a reference without a DigestMethod
        // keeps its place as an empty text.
        found_.digestMethods.emplace_back();
    } else if (inReference_ && level == 3 && XMLString::equals(localName, u"DigestMethod")) {
        found_.digestMethods.back() = utf8(attributes.getValue(u"Algorithm"));
    }
}

void SignatureAlgorithmsHandler::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    if (!done_ && signatureDepth_ != 0) {
        // The depth is lowered only at the end, so an element has the same level here as at its
        // start.
        const long level = depth_ - signatureDepth_;
        if (level == 2) {
            inReference_ = false;
        } else if (level == 1 && inSignedInfo_) {
            complete_ = true;
            done_ = true;
        } else if (level == 0) {
            // The signature closed without a SignedInfo: the scan is done but not complete, so
            // result() gives nothing.
            done_ = true;
        }
    }
    --depth_;
}

std::optional<SignatureAlgorithms> SignatureAlgorithmsHandler::result() const {
    return complete_ ? std::optional<SignatureAlgorithms>(found_) : std::nullopt;
}

std::optional<SignatureAlgorithms> readSignatureAlgorithms(const std::string& path) {
    SignatureAlgorithmsHandler handler;
    return scanDocument(path, handler) ? handler.result() : std::nullopt;
}

std::string shortAlgorithmName(const std::string& uri) {
    for (const std::string space : kAlgorithmNamespaces) {
        // The URI must be longer than the namespace, so the short name is never empty.
        if (uri.size() > space.size() && uri.compare(0, space.size(), space) == 0) {
            return uri.substr(space.size());
        }
    }
    return uri;
}

bool isWeakAlgorithm(const std::string& shortName) {
    for (const std::string weak : {"sha1", "md5"}) {
        // rsa-sha1, or sha1-rsa-MGF1 with the digest first
        if (shortName == weak ||
            (shortName.size() > weak.size() + 1 &&
             shortName.compare(shortName.size() - weak.size() - 1, std::string::npos, "-" + weak) ==
                 0) ||
            shortName.rfind(weak + "-", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace notar2::cli
