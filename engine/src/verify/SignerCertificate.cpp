#include "verify/SignerCertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyDSA.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyRSA.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "codes/ResultCodes.h"
#include "xades/Digests.h"
#include "xades/OpenSslHandles.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;

constexpr const char* kDsNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kXadesNamespaceUri = "http://uri.etsi.org/01903/v1.3.2#";
constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool isDs(const DOMElement& element, const char* localName) {
    return xercesc::XMLString::equals(element.getLocalName(), XmlText(localName)) &&
           xercesc::XMLString::equals(element.getNamespaceURI(), XmlText(kDsNamespace));
}

// X509Digest stands in the namespace of the signature syntax's second edition.
bool isDs11(const DOMElement& element, const char* localName) {
    return xercesc::XMLString::equals(element.getLocalName(), XmlText(localName)) &&
           xercesc::XMLString::equals(element.getNamespaceURI(),
                                      XmlText("http://www.w3.org/2009/xmldsig11#"));
}

std::string textOf(const DOMElement* element) {
    return element != nullptr ? toUtf8(element->getTextContent()) : "";
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

const DOMElement* childNamed(const DOMElement* parent, const char* ns, const char* localName) {
    for (const DOMElement* child = parent != nullptr ? parent->getFirstElementChild() : nullptr;
         child != nullptr; child = child->getNextElementSibling()) {
        if (xercesc::XMLString::equals(child->getLocalName(), XmlText(localName)) &&
            xercesc::XMLString::equals(child->getNamespaceURI(), XmlText(ns))) {
            return child;
        }
    }
    return nullptr;
}

// ---- names ----

// The short name of an attribute type, in lower case, whatever form the text uses.
std::string attributeType(const std::string& type) {
    std::string lower = type;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.rfind("oid.", 0) == 0) {
        lower = lower.substr(4);
    }
    int nid = NID_undef;
    if (lower == "e" || lower == "email") {
        nid = NID_pkcs9_emailAddress;
    } else if (lower == "s") {
        nid = NID_stateOrProvinceName;
    } else {
        nid = OBJ_txt2nid(type.c_str());
        if (nid == NID_undef) {
            nid = OBJ_txt2nid(lower.c_str());
        }
    }
    if (nid == NID_undef) {
        return lower;
    }
    std::string name = OBJ_nid2sn(nid);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A value compared without regard to ASCII case or runs of white space.
std::string foldedValue(const std::string& value) {
    std::string folded;
    bool space = false;
    for (const char c : trimmed(value)) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            space = true;
            continue;
        }
        if (space) {
            folded += ' ';
            space = false;
        }
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A distinguished name as written in XML ("CN=A, O=B", "o=B,cn=A", "E=" or "emailAddress=",
// escapes as \, or \2C) made into one comparable text: the attributes sorted, each with its
// short type name and folded value.  The order of the attributes is left out, as tools
// write names in either order.
std::string nameKeyOfText(const std::string& text) {
    std::vector<std::string> parts;
    std::string type, value;
    bool inValue = false;
    const auto finish = [&] {
        if (!trimmed(type).empty()) {
            parts.push_back(attributeType(trimmed(type)) + "=" + foldedValue(value));
        }
        type.clear();
        value.clear();
        inValue = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            char escaped = text[i + 1];
            if (high >= 0 && low >= 0) {
                escaped = static_cast<char>(high * 16 + low);
                i += 2;
            } else {
                i += 1;
            }
            (inValue ? value : type) += escaped;
        } else if (c == ',' || c == ';' || c == '+') {
            finish();
        } else if (c == '=' && !inValue) {
            inValue = true;
        } else {
            (inValue ? value : type) += c;
        }
    }
    finish();
    std::sort(parts.begin(), parts.end());
    std::string key;
    for (const auto& part : parts) {
        key += part + '\n';
    }
    return key;
}

std::string nameKeyOf(const X509_NAME* name) {
    std::vector<std::string> parts;
    for (int i = 0; name != nullptr && i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        char type[128];
        OBJ_obj2txt(type, sizeof type, object, OBJ_obj2nid(object) == NID_undef ? 1 : 0);
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        const std::string value =
            length >= 0 ? std::string(reinterpret_cast<char*>(utf8), length) : std::string();
        OPENSSL_free(utf8);
        parts.push_back(attributeType(type) + "=" + foldedValue(value));
    }
    std::sort(parts.begin(), parts.end());
    std::string key;
    for (const auto& part : parts) {
        key += part + '\n';
    }
    return key;
}

// A decimal integer in one canonical form; empty when the text is none.
std::string decimalKey(const std::string& text) {
    const std::string digits = trimmed(text);
    BIGNUM* number = nullptr;
    if (digits.empty() || BN_dec2bn(&number, digits.c_str()) != static_cast<int>(digits.size())) {
        BN_free(number);
        return {};
    }
    char* decimal = BN_bn2dec(number);
    std::string key = decimal != nullptr ? decimal : "";
    OPENSSL_free(decimal);
    BN_free(number);
    return key;
}

std::string serialKeyOf(X509* cert) {
    const BignumPtr number(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
    char* decimal = number ? BN_bn2dec(number.get()) : nullptr;
    std::string key = decimal != nullptr ? decimal : "";
    OPENSSL_free(decimal);
    return key;
}

std::string hexOf(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// What the signature says about its signer's certificate, kind by kind, with an index for
// each so that every certificate is compared once, however many names there are.
struct SignerNames {
    // Strongest first: a XAdES certificate digest is signed, the others are not.
    enum Kind { kDigest, kIssuerSerial, kSki, kSubject, kKinds };

    std::map<const EVP_MD*, std::set<Bytes>> digests;
    std::set<std::pair<std::string, std::string>> issuerSerials;  // (issuer key, serial)
    std::set<Bytes> skis;
    std::set<std::string> subjects;
    std::vector<std::string> described;  // what was looked for, in words

    bool empty() const { return described.empty(); }

    // The strongest kind of name that `cert` (with `der`) answers to, or kKinds.
    int kindOf(X509* cert, const Bytes& der) const {
        for (const auto& [md, values] : digests) {
            if (values.count(digestOf(md, der)) != 0) {
                return kDigest;
            }
        }
        if (!issuerSerials.empty() &&
            issuerSerials.count({nameKeyOf(X509_get_issuer_name(cert)), serialKeyOf(cert)}) != 0) {
            return kIssuerSerial;
        }
        const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert);
        if (ski != nullptr && !skis.empty() &&
            skis.count(Bytes(ASN1_STRING_get0_data(ski),
                             ASN1_STRING_get0_data(ski) + ASN1_STRING_length(ski))) != 0) {
            return kSki;
        }
        if (!subjects.empty() && subjects.count(nameKeyOf(X509_get_subject_name(cert))) != 0) {
            return kSubject;
        }
        return kKinds;
    }
};

// The digest an X509Digest names its certificate with.  It only picks a certificate out, the
// key then has to verify, so SHA-224 and SHA-3 are taken here besides the digests of signing.
const EVP_MD* x509DigestOfUri(const std::string& uri) {
    static const struct {
        const char* uri;
        const EVP_MD* (*md)();
    } kMore[] = {
        {"http://www.w3.org/2001/04/xmldsig-more#sha224", EVP_sha224},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-224", EVP_sha3_224},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-256", EVP_sha3_256},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-384", EVP_sha3_384},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-512", EVP_sha3_512},
    };
    if (const EVP_MD* md = messageDigestOfUri(uri)) {
        return md;
    }
    for (const auto& more : kMore) {
        if (uri == more.uri) {
            return more.md();
        }
    }
    return nullptr;
}

// A certificate carried in the signature or found in a store.
struct Carried {
    std::string base64;
    Bytes der;
    X509Ptr x509;  // null when the text holds no certificate
};

X509Ptr certificateOf(const Bytes& der) {
    const unsigned char* at = der.data();
    return X509Ptr(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// The element a same-document URI ("#id") points at, or null.
const DOMElement* sameDocumentTarget(const DOMElement& retrievalMethod) {
    const std::string uri = toUtf8(retrievalMethod.getAttributeNS(nullptr, XmlText("URI")));
    if (uri.size() < 2 || uri[0] != '#' || retrievalMethod.getOwnerDocument() == nullptr) {
        return nullptr;
    }
    return retrievalMethod.getOwnerDocument()->getElementById(XmlText(uri.substr(1)));
}

// What the KeyInfo holds: the certificates in document order, the names, and the key values
// a RetrievalMethod leads to.
class KeyInfoReader {
  public:
    void read(const DOMElement& from, bool followRetrieval) {
        for (const DOMElement* child = from.getFirstElementChild(); child != nullptr;
             child = child->getNextElementSibling()) {
            if (isDs(*child, "X509Certificate")) {
                addCertificate(textOf(child));
            } else if (isDs(*child, "X509IssuerSerial")) {
                addIssuerSerial(*child);
            } else if (isDs(*child, "X509SKI")) {
                Bytes ski;
                if (fromBase64(textOf(child), ski) && !ski.empty()) {
                    names.skis.insert(ski);
                    names.described.push_back("subject key identifier " + hexOf(ski));
                }
            } else if (isDs(*child, "X509SubjectName")) {
                const std::string subject = trimmed(textOf(child));
                names.subjects.insert(nameKeyOfText(subject));
                names.described.push_back("subject \"" + subject + "\"");
            } else if (isDs11(*child, "X509Digest")) {
                addDigest(
                    x509DigestOfUri(toUtf8(child->getAttributeNS(nullptr, XmlText("Algorithm")))),
                    textOf(child));
            } else if (isDs(*child, "RetrievalMethod")) {
                if (followRetrieval) {
                    follow(*child);
                }
            } else {
                keyGiven =
                    keyGiven || isDs(*child, "KeyValue") || isDs11(*child, "DEREncodedKeyValue");
                read(*child, followRetrieval);
            }
        }
    }

    void addSigningCertificate(const DOMElement* signingCertificate) {
        for (const DOMElement* cert = signingCertificate != nullptr
                                          ? signingCertificate->getFirstElementChild()
                                          : nullptr;
             cert != nullptr; cert = cert->getNextElementSibling()) {
            const DOMElement* certDigest = childNamed(cert, kXadesNamespaceUri, "CertDigest");
            const DOMElement* method = childNamed(certDigest, kDsNamespace, "DigestMethod");
            addDigest(messageDigestOfUri(method != nullptr ? toUtf8(method->getAttributeNS(
                                                                 nullptr, XmlText("Algorithm")))
                                                           : std::string()),
                      textOf(childNamed(certDigest, kDsNamespace, "DigestValue")));
        }
    }

    // A certificate named by its digest: XAdES' CertDigest, or X509Digest.
    void addDigest(const EVP_MD* md, const std::string& base64) {
        Bytes value;
        if (md != nullptr && fromBase64(base64, value) && !value.empty()) {
            names.digests[md].insert(value);
            names.described.push_back("the certificate whose " + std::string(EVP_MD_get0_name(md)) +
                                      " digest is " + hexOf(value));
        }
    }

    std::vector<Carried> carried;
    SignerNames names;
    const DOMElement* keyValue = nullptr;  // RSAKeyValue or DSAKeyValue
    bool keyGiven = false;                 // a KeyValue or DEREncodedKeyValue stands here

  private:
    std::set<const DOMElement*> followed_;

    void addCertificate(const std::string& base64) {
        Carried cert{base64, {}, nullptr};
        if (fromBase64(base64, cert.der) && !cert.der.empty()) {
            cert.x509 = certificateOf(cert.der);
        }
        carried.push_back(std::move(cert));
    }

    void addIssuerSerial(const DOMElement& issuerSerial) {
        const std::string issuer =
            trimmed(textOf(childNamed(&issuerSerial, kDsNamespace, "X509IssuerName")));
        const std::string serialText =
            trimmed(textOf(childNamed(&issuerSerial, kDsNamespace, "X509SerialNumber")));
        const std::string serial = decimalKey(serialText);
        if (!serial.empty()) {
            names.issuerSerials.insert({nameKeyOfText(issuer), serial});
            names.described.push_back("issuer \"" + issuer + "\" and serial " + serialText);
        }
    }

    // A RetrievalMethod to an element of this document: X509Data is read as if it stood
    // here, a key value is kept.  Its Type, when given, must name what the target is.
    void follow(const DOMElement& retrievalMethod) {
        const DOMElement* target = sameDocumentTarget(retrievalMethod);
        // Each target is read once, however many RetrievalMethods point at it.
        if (target == nullptr || !followed_.insert(target).second) {
            return;
        }
        const std::string type = toUtf8(retrievalMethod.getAttributeNS(nullptr, XmlText("Type")));
        const auto typeIs = [&type](const char* name) {
            return type.empty() || type == std::string(kDsNamespace) + name;
        };
        if (isDs(*target, "KeyValue") && target->getFirstElementChild() != nullptr &&
            !typeIs("KeyValue")) {
            target = target->getFirstElementChild();
        }
        if (isDs(*target, "X509Data") && typeIs("X509Data")) {
            read(*target, false);
        } else if ((isDs(*target, "RSAKeyValue") && typeIs("RSAKeyValue")) ||
                   (isDs(*target, "DSAKeyValue") && typeIs("DSAKeyValue"))) {
            if (keyValue == nullptr) {
                keyValue = target;
            }
        }
    }
};

// The key of an RSAKeyValue or DSAKeyValue element; null when it cannot be read.
std::unique_ptr<XSECCryptoKey> keyOfValue(const DOMElement& value) {
    const auto load = [&value](const char* name, auto&& into) {
        const std::string text = textOf(childNamed(&value, kDsNamespace, name));
        if (!text.empty()) {
            into(text.data(), static_cast<unsigned int>(text.size()));
        }
    };
    try {
        if (isDs(value, "RSAKeyValue")) {
            auto key = std::make_unique<OpenSSLCryptoKeyRSA>();
            load("Modulus",
                 [&](const char* b, unsigned n) { key->loadPublicModulusBase64BigNums(b, n); });
            load("Exponent",
                 [&](const char* b, unsigned n) { key->loadPublicExponentBase64BigNums(b, n); });
            return key;
        }
        auto key = std::make_unique<OpenSSLCryptoKeyDSA>();
        load("P", [&](const char* b, unsigned n) { key->loadPBase64BigNums(b, n); });
        load("Q", [&](const char* b, unsigned n) { key->loadQBase64BigNums(b, n); });
        load("G", [&](const char* b, unsigned n) { key->loadGBase64BigNums(b, n); });
        load("Y", [&](const char* b, unsigned n) { key->loadYBase64BigNums(b, n); });
        return key;
    } catch (...) {
        return nullptr;
    }
}

// True when the key of the certificate in `base64` verifies SignedInfo's value.
bool keyVerifies(DSIGSignature& signature, const std::string& base64) {
    try {
        OpenSSLCryptoX509 x509;
        x509.loadX509Base64Bin(base64.data(), static_cast<unsigned int>(base64.size()));
        signature.setSigningKey(x509.clonePublicKey());
        return signature.verifySignatureOnly();
    } catch (...) {
        return false;
    }
}

Bytes publicKeyOf(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    Bytes key = length > 0 ? Bytes(der, der + length) : Bytes();
    OPENSSL_free(der);
    return key;
}

// The first of `candidates` (indexes into `certificates`) whose key verifies.  Each key is
// tried once: certificates that share one (a renewed certificate keeps its key) are not tried
// again.
std::optional<std::size_t> firstThatVerifies(DSIGSignature& signature,
                                             const std::vector<Carried>& certificates,
                                             const std::vector<std::size_t>& candidates) {
    std::set<Bytes> tried;
    for (const std::size_t i : candidates) {
        if (!certificates[i].x509 ||
            !tried.insert(publicKeyOf(certificates[i].x509.get())).second) {
            continue;
        }
        if (keyVerifies(signature, certificates[i].base64)) {
            return i;
        }
    }
    return std::nullopt;
}

// The first of `certificates` whose key verifies, as above.
std::optional<std::size_t> firstThatVerifies(DSIGSignature& signature,
                                             const std::vector<Carried>& certificates) {
    std::vector<std::size_t> all(certificates.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    return firstThatVerifies(signature, certificates, all);
}

// The certificates of the stores MY, CA and ROOT that answer to a name, strongest kind first
// (in store order within a kind).  A KeyInfo may name the signer's whole chain, each by its
// issuer and serial or its digest, so several can answer to the same kind of name.
std::vector<Carried> fromStores(const SignerNames& names) {
    auto enumerate = NOTAR2_CERT_FUNCTION(CertEnumCertificatesInStore);
    if (enumerate == nullptr) {
        return {};
    }
    std::vector<Carried> byKind[SignerNames::kKinds];
    std::set<Bytes> seen;  // a certificate kept in two stores is listed once
    for (const char* storeName : {"MY", "CA", "ROOT"}) {
        const CertStorePtr store = openCertStore(storeName);
        for (PCCERT_CONTEXT cert = store ? enumerate(store.get(), nullptr) : nullptr;
             cert != nullptr; cert = enumerate(store.get(), cert)) {
            Bytes der(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
            X509Ptr x509 = certificateOf(der);
            const int kind = x509 ? names.kindOf(x509.get(), der) : SignerNames::kKinds;
            if (kind < SignerNames::kKinds && seen.insert(der).second) {
                std::string base64 = toBase64(der);
                byKind[kind].push_back({std::move(base64), std::move(der), std::move(x509)});
            }
        }
    }
    std::vector<Carried> found;
    for (auto& certificates : byKind) {
        std::move(certificates.begin(), certificates.end(), std::back_inserter(found));
    }
    return found;
}

// An in-memory store of the carried certificates other than the signer's; null when there
// are none (the chain is then built exactly as before).
CertStorePtr carriedStore(const std::vector<Carried>& carried, const std::string& signer) {
    auto open = NOTAR2_CERT_FUNCTION(CertOpenStore);
    auto add = NOTAR2_CERT_FUNCTION(CertAddEncodedCertificateToStore);
    if (open == nullptr || add == nullptr) {
        return nullptr;
    }
    CertStorePtr store;
    Bytes signerDer;
    fromBase64(signer, signerDer);
    for (const Carried& cert : carried) {
        if (!cert.x509 || cert.der == signerDer) {
            continue;
        }
        if (!store) {
            store.reset(open(CERT_STORE_PROV_MEMORY, kEncoding, 0, 0, nullptr));
            if (!store) {
                return nullptr;
            }
        }
        add(store.get(), kEncoding, cert.der.data(), static_cast<uint32_t>(cert.der.size()),
            CERT_STORE_ADD_ALWAYS, nullptr);
    }
    return store;
}

// The first few names, and how many more: a message stays readable whatever the signature holds.
std::string joined(const std::vector<std::string>& parts) {
    constexpr std::size_t kShown = 4;
    std::string text;
    for (std::size_t i = 0; i < parts.size() && i < kShown; ++i) {
        text += (text.empty() ? "" : "; ") + parts[i];
    }
    if (parts.size() > kShown) {
        text += "; and " + std::to_string(parts.size() - kShown) + " more";
    }
    return text;
}

}  // namespace

std::string refusedRetrievalMethod(const DOMElement& keyInfo) {
    for (const DOMElement* child = keyInfo.getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling()) {
        if (!isDs(*child, "RetrievalMethod")) {
            continue;
        }
        const DOMElement* target = sameDocumentTarget(*child);
        if (target != nullptr && isDs(*target, "RetrievalMethod")) {
            return "The RetrievalMethod to \"" +
                   toUtf8(child->getAttributeNS(nullptr, XmlText("URI"))) +
                   "\" leads to a RetrievalMethod" + (target == child ? " (itself)" : "") +
                   ", which is not followed.";
        }
    }
    return {};
}

SignerChoice chooseSigner(DSIGSignature& signature, const DOMElement& keyInfo,
                          const DOMElement* signingCertificate) {
    KeyInfoReader reader;
    reader.read(keyInfo, true);
    reader.addSigningCertificate(signingCertificate);
    const std::vector<Carried>& carried = reader.carried;
    const SignerNames& names = reader.names;

    SignerChoice choice;
    std::optional<std::size_t> chosen;
    if (!names.empty()) {
        // The carried certificates that answer to the strongest kind of name present.
        std::vector<std::size_t> named[SignerNames::kKinds];
        for (std::size_t i = 0; i < carried.size(); ++i) {
            const int kind = carried[i].x509 ? names.kindOf(carried[i].x509.get(), carried[i].der)
                                             : SignerNames::kKinds;
            if (kind < SignerNames::kKinds) {
                named[kind].push_back(i);
            }
        }
        for (const auto& candidates : named) {
            if (candidates.size() == 1) {
                chosen = candidates.front();
            } else if (!candidates.empty()) {
                // Two certificates with the same name: the one whose key signed.
                chosen =
                    firstThatVerifies(signature, carried, candidates).value_or(candidates.front());
            }
            if (chosen) {
                break;
            }
        }
    } else if (carried.size() == 1) {
        chosen = 0;
    }
    // A stored certificate that a name points to is the signer when its key verifies;
    // otherwise a carried one that verifies is (a XAdES name that differs from it then
    // gives its own code), and only failing that the stored one.
    const std::vector<Carried> stored =
        !chosen && !names.empty() ? fromStores(names) : std::vector<Carried>();
    if (const auto storedSigner = firstThatVerifies(signature, stored)) {
        choice.certificate = stored[*storedSigner].base64;
    } else if (!chosen && !carried.empty()) {
        chosen = firstThatVerifies(signature, carried);
        if (!chosen && names.empty()) {
            chosen = 0;  // none verifies: the first one, as the verdict will say
        }
    }
    if (chosen) {
        choice.certificate = carried[*chosen].base64;
    } else if (choice.certificate.empty() && !stored.empty()) {
        // The strongest name; the verdict says it fails.
        choice.certificate = stored.front().base64;
    }
    // A key given as a value still verifies when the certificate named beside it is nowhere.
    if (choice.certificate.empty() && !names.empty() && !reader.keyGiven &&
        reader.keyValue == nullptr) {
        choice.failure = kSignatureComputationFailed;
        choice.message =
            "The signer's certificate is neither in the signature nor in the "
            "stores MY, CA and ROOT; looked for " +
            joined(names.described) + ".";
        return choice;
    }
    if (!choice.certificate.empty()) {
        choice.carried = carriedStore(carried, choice.certificate);
    } else if (reader.keyValue != nullptr) {
        choice.key = keyOfValue(*reader.keyValue);
    }
    return choice;
}

}  // namespace notar2
