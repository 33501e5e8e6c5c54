#include "dsig/AlgorithmHandlers.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyDSA.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/framework/XSECAlgorithmHandler.hpp>
#include <xsec/framework/XSECAlgorithmMapper.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsig/AddedMethods.h"
#include "keys/Base64Signature.h"
#include "xml/SignatureElements.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

// Hands every operation to the library's own handler for the same method; subclasses replace
// only what they must.
class DelegatingHandler : public XSECAlgorithmHandler {
  public:
    explicit DelegatingHandler(const XSECAlgorithmHandler& library) : library_(library.clone()) {}
    DelegatingHandler(const DelegatingHandler& other) : library_(other.library_->clone()) {}
    DelegatingHandler& operator=(const DelegatingHandler&) = delete;

    bool encryptToSafeBuffer(TXFMChain* plainText, XENCEncryptionMethod* method,
                             const XSECCryptoKey* key, xercesc::DOMDocument* doc,
                             safeBuffer& result) const override {
        return library_->encryptToSafeBuffer(plainText, method, key, doc, result);
    }
    unsigned int decryptToSafeBuffer(TXFMChain* cipherText, XENCEncryptionMethod* method,
                                     const XSECCryptoKey* key, xercesc::DOMDocument* doc,
                                     safeBuffer& result) const override {
        return library_->decryptToSafeBuffer(cipherText, method, key, doc, result);
    }
    bool appendDecryptCipherTXFM(TXFMChain* cipherText, XENCEncryptionMethod* method,
                                 const XSECCryptoKey* key,
                                 xercesc::DOMDocument* doc) const override {
        return library_->appendDecryptCipherTXFM(cipherText, method, key, doc);
    }
    unsigned int signToSafeBuffer(TXFMChain* input, const XMLCh* uri, const XSECCryptoKey* key,
                                  unsigned int outputLength, safeBuffer& result) const override {
        return library_->signToSafeBuffer(input, uri, key, outputLength, result);
    }
    bool verifyBase64Signature(TXFMChain* input, const XMLCh* uri, const char* signature,
                               unsigned int outputLength, const XSECCryptoKey* key) const override {
        return library_->verifyBase64Signature(input, uri, signature, outputLength, key);
    }
    bool appendSignatureHashTxfm(TXFMChain* input, const XMLCh* uri,
                                 const XSECCryptoKey* key) const override {
        return library_->appendSignatureHashTxfm(input, uri, key);
    }
    bool appendHashTxfm(TXFMChain* input, const XMLCh* uri) const override {
        return library_->appendHashTxfm(input, uri);
    }
    XSECCryptoKey* createKeyForURI(const XMLCh* uri, const unsigned char* keyBuffer,
                                   unsigned int keyLength) const override {
        return library_->createKeyForURI(uri, keyBuffer, keyLength);
    }

  private:
    std::unique_ptr<XSECAlgorithmHandler> library_;
};

struct HmacMethod {
    const char* uri;
    unsigned int outputBits;
};
constexpr HmacMethod kHmacMethods[] = {
    {URI_ID_HMAC_SHA1, 160},   {URI_ID_HMAC_SHA224, 224}, {URI_ID_HMAC_SHA256, 256},
    {URI_ID_HMAC_SHA384, 384}, {URI_ID_HMAC_SHA512, 512},
};

// HMAC whose HMACOutputLength may name the hash's whole output.  The library measures that
// value against the hash's length in bytes, so it refuses the whole output as well as every
// truncation; a value equal to the whole output in bits is the untruncated signature.
class HmacHandler : public DelegatingHandler {
  public:
    HmacHandler(const XSECAlgorithmHandler& library, unsigned int outputBits)
        : DelegatingHandler(library), outputBits_(outputBits) {}

    bool verifyBase64Signature(TXFMChain* input, const XMLCh* uri, const char* signature,
                               unsigned int outputLength, const XSECCryptoKey* key) const override {
        if (outputLength != 0 && outputLength != outputBits_) {
            // A truncated value leaves too few bits to trust.
            const std::string message = "HMACOutputLength " + std::to_string(outputLength) +
                                        " is refused: only the whole output (" +
                                        std::to_string(outputBits_) + " bits) is accepted.";
            throw XSECException(XSECException::AlgorithmMapperError, message.c_str());
        }
        return DelegatingHandler::verifyBase64Signature(input, uri, signature, 0, key);
    }
    XSECAlgorithmHandler* clone() const override { return new HmacHandler(*this); }

  private:
    unsigned int outputBits_;
};

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DsaSignatureFree {
    void operator()(DSA_SIG* signature) const { DSA_SIG_free(signature); }
};
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_free(number); }
};

// The library's DSA key as an OpenSSL key of its own.
std::unique_ptr<EVP_PKEY, PkeyFree> evpKey(const OpenSSLCryptoKeyDSA& key) {
    const DSA* dsa = key.getOpenSSLDSA();
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new());
    // The library holds its key as a DSA structure, which only this older call wraps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (dsa == nullptr || !pkey || EVP_PKEY_set1_DSA(pkey.get(), const_cast<DSA*>(dsa)) != 1) {
        return nullptr;
    }
#pragma GCC diagnostic pop
    return pkey;
}

// DSA over SHA-256.  The library's handler takes r and s for 160-bit numbers, as with SHA-1,
// and refuses the longer values of 2048- and 3072-bit keys: the input is digested and the
// value verified here through OpenSSL, for any size of the group order.
class DsaSha256Handler : public DelegatingHandler {
  public:
    using DelegatingHandler::DelegatingHandler;

    bool appendSignatureHashTxfm(TXFMChain* input, const XMLCh*,
                                 const XSECCryptoKey*) const override {
        return appendHashTxfm(input, XmlText(URI_ID_SHA256));
    }
    bool verifyBase64Signature(TXFMChain* input, const XMLCh*, const char* signature, unsigned int,
                               const XSECCryptoKey* key) const override {
        const auto* dsaKey = dynamic_cast<const OpenSSLCryptoKeyDSA*>(key);
        if (dsaKey == nullptr) {
            throw XSECException(XSECException::AlgorithmMapperError, "DSA-SHA256 needs a DSA key.");
        }
        const auto pkey = evpKey(*dsaKey);
        BIGNUM* order = nullptr;
        if (!pkey || EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_FFC_Q, &order) != 1) {
            throw XSECException(XSECException::AlgorithmMapperError,
                                "DSA-SHA256: the key's parameters cannot be read.");
        }
        const std::unique_ptr<BIGNUM, BignumFree> q(order);

        // As the library's handlers do, the input is digested here, not by the caller.
        if (!appendSignatureHashTxfm(input, nullptr, key)) {
            throw XSECException(XSECException::AlgorithmMapperError,
                                "DSA-SHA256: the signed data cannot be digested.");
        }
        unsigned char hash[EVP_MAX_MD_SIZE];
        const unsigned int hashLength = input->getLastTxfm()->readBytes(hash, sizeof hash);
        if (hashLength != 32) {
            throw XSECException(XSECException::AlgorithmMapperError,
                                "DSA-SHA256: the signed data's digest is not SHA-256.");
        }

        // r and s, each as wide as the group order, one after the other.
        const std::vector<unsigned char> raw = readBase64Signature(signature);
        const auto width = static_cast<size_t>(BN_num_bytes(q.get()));
        if (raw.size() != 2 * width) {
            return false;
        }
        std::unique_ptr<DSA_SIG, DsaSignatureFree> value(DSA_SIG_new());
        BIGNUM* r = BN_bin2bn(raw.data(), static_cast<int>(width), nullptr);
        BIGNUM* s = BN_bin2bn(raw.data() + width, static_cast<int>(width), nullptr);
        if (!value || r == nullptr || s == nullptr || DSA_SIG_set0(value.get(), r, s) != 1) {
            BN_free(r);
            BN_free(s);
            throw XSECCryptoException(XSECCryptoException::DSAError, "DSA-SHA256: out of memory.");
        }
        unsigned char* der = nullptr;
        const int derLength = i2d_DSA_SIG(value.get(), &der);
        if (derLength <= 0) {
            throw XSECCryptoException(XSECCryptoException::DSAError,
                                      "DSA-SHA256: the signature cannot be encoded.");
        }
        const std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(
            der, [](unsigned char* p) { OPENSSL_free(p); });
        const std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(
            EVP_PKEY_CTX_new(pkey.get(), nullptr));
        return context && EVP_PKEY_verify_init(context.get()) == 1 &&
               EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) == 1 &&
               EVP_PKEY_verify(context.get(), der, static_cast<size_t>(derLength), hash,
                               hashLength) == 1;
    }
    XSECAlgorithmHandler* clone() const override { return new DsaSha256Handler(*this); }
};

// MD5, as a digest or inside a signature method: collisions in it are made at will, so a
// signature over it vouches for nothing.  The library still verifies RSA-MD5; every use of
// the method fails here with the reason.
class RefusedMethodHandler : public DelegatingHandler {
  public:
    using DelegatingHandler::DelegatingHandler;

    bool verifyBase64Signature(TXFMChain*, const XMLCh*, const char*, unsigned int,
                               const XSECCryptoKey*) const override {
        refuse();
    }
    bool appendSignatureHashTxfm(TXFMChain*, const XMLCh*, const XSECCryptoKey*) const override {
        refuse();
    }
    bool appendHashTxfm(TXFMChain*, const XMLCh*) const override { refuse(); }
    unsigned int signToSafeBuffer(TXFMChain*, const XMLCh*, const XSECCryptoKey*, unsigned int,
                                  safeBuffer&) const override {
        refuse();
    }
    XSECAlgorithmHandler* clone() const override { return new RefusedMethodHandler(*this); }

  private:
    [[noreturn]] static void refuse() {
        throw XSECException(XSECException::AlgorithmMapperError,
                            "MD5 is refused: it no longer protects what is signed.");
    }
};
constexpr const char* kRefusedMethods[] = {URI_ID_MD5, URI_ID_RSA_MD5};

// The library's handler of `uri`, or null when it has none.
const XSECAlgorithmHandler* libraryHandler(const XmlText& uri) {
    try {
        return XSECPlatformUtils::g_algorithmMapper->mapURIToHandler(uri);
    } catch (const XSECException&) {
        return nullptr;
    }
}

}  // namespace

namespace {

// The library's own handlers that ours replaced, by method, to be put back when the engine
// stops: another user of the library in the process may keep its mapper, which must then
// hold no handler whose code goes away with the engine.  A plain pointer, because the engine
// stops from an exit handler that may run after the library's static objects are destroyed.
using Replaced = std::vector<std::pair<std::string, std::unique_ptr<XSECAlgorithmHandler>>>;
Replaced* gReplaced = nullptr;

void replace(const char* uri, const XSECAlgorithmHandler& library,
             const XSECAlgorithmHandler& ours) {
    if (gReplaced == nullptr) {
        gReplaced = new Replaced();
    }
    gReplaced->emplace_back(uri, library.clone());
    XSECPlatformUtils::registerAlgorithmHandler(XmlText(uri), ours);
}

}  // namespace

void registerAlgorithmHandlers() {
    for (const HmacMethod& hmac : kHmacMethods) {
        if (const XSECAlgorithmHandler* library = libraryHandler(XmlText(hmac.uri))) {
            replace(hmac.uri, *library, HmacHandler(*library, hmac.outputBits));
        }
    }
    if (const XSECAlgorithmHandler* library = libraryHandler(XmlText(URI_ID_DSA_SHA256))) {
        replace(URI_ID_DSA_SHA256, *library, DsaSha256Handler(*library));
    }
    for (const char* uri : kRefusedMethods) {
        if (const XSECAlgorithmHandler* library = libraryHandler(XmlText(uri))) {
            replace(uri, *library, RefusedMethodHandler(*library));
        }
    }
    // A method the library does not have gets, when the engine stops, the library's general
    // handler, which refuses it as it does any method it does not know.
    const XSECAlgorithmHandler* general = libraryHandler(XmlText(URI_ID_RSA_SHA256));
    for (auto* methods : {rsaPssMethods, sha3DigestMethods}) {
        for (const AddedMethod& added : methods()) {
            const XSECAlgorithmHandler* library = libraryHandler(XmlText(added.uri));
            if (library == nullptr) {
                library = general;
            }
            if (library != nullptr) {
                replace(added.uri, *library, *added.handler);
            }
        }
    }
}

void restoreAlgorithmHandlers() {
    if (gReplaced == nullptr) {
        return;
    }
    for (const auto& [uri, library] : *gReplaced) {
        XSECPlatformUtils::registerAlgorithmHandler(XmlText(uri), *library);
    }
    delete gReplaced;
    gReplaced = nullptr;
}

std::string refusedHmacOutputLength(const xercesc::DOMElement& signedInfo) {
    const xercesc::DOMElement* method = childSignatureElement(signedInfo, "SignatureMethod");
    const xercesc::DOMElement* length =
        method != nullptr ? childSignatureElement(*method, "HMACOutputLength") : nullptr;
    if (length == nullptr) {
        return {};
    }
    const std::string uri = toUtf8(method->getAttribute(XmlText("Algorithm")));
    std::string value = toUtf8(length->getTextContent());
    const auto first = value.find_first_not_of(" \t\r\n");
    const auto last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    for (const HmacMethod& hmac : kHmacMethods) {
        if (uri == hmac.uri) {
            if (value == std::to_string(hmac.outputBits)) {
                return {};
            }
            return "HMACOutputLength \"" + value + "\" is refused: only the whole output (" +
                   std::to_string(hmac.outputBits) + " bits) is accepted.";
        }
    }
    return "HMACOutputLength is refused for the signature method " + uri + ".";
}

}  // namespace notar2
