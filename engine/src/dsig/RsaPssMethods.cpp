/*
 * Makes and checks RSASSA-PSS signature values through OpenSSL, with one handler object for each
 * algorithm URI in a table. Both directions first read the digest of the signed input off the
 * transform chain. Signing then goes to the key object itself when it can make PSS values, and
 * otherwise to OpenSSL with the library's RSA key; the value leaves as Base64 text. Verifying
 * decodes that text and needs the RSA key. An OpenSSL context must be initialised for its
 * direction before the PSS settings go on it, and must have them before it signs or verifies.
 */
#include <openssl/rsa.h>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyRSA.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/utils/XSECSafeBuffer.hpp>

#include <memory>
#include <string>
#include <vector>

#include "dsig/AddedMethods.h"
#include "dsig/DigestTransform.h"
#include "dsig/PssSigningKey.h"
#include "keys/Base64Signature.h"

namespace notar2 {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

[[noreturn]] void fail(const char* why) {
    throw XSECCryptoException(XSECCryptoException::RSAError, why);
}

// The library's RSA key as an OpenSSL key of its own.
Pkey evpKey(const OpenSSLCryptoKeyRSA& key) {
    const RSA* rsa = key.getOpenSSLRSA();
    // EVP_PKEY_set1_RSA takes its own reference to the RSA structure, so this key and the
    // library's can be freed in either order.
    Pkey pkey(EVP_PKEY_new());
    // The library holds its key as an RSA structure, which only this older call wraps.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (rsa == nullptr || !pkey || EVP_PKEY_set1_RSA(pkey.get(), const_cast<RSA*>(rsa)) != 1) {
        // A missing RSA structure, a failed allocation and a refused wrap all end as null, which
        // the callers must test for.
        return nullptr;
    }
#pragma GCC diagnostic pop
    return pkey;
}

// Sets PSS padding, MGF1 and the salt (as long as the digest) on a context that was set up
// for signing or verifying.
bool setPss(EVP_PKEY_CTX* context, const EVP_MD* method) {
    // The padding goes first, because OpenSSL refuses a PSS salt length on a context that is not
    // set to PSS padding. The first setting that fails ends the chain and makes the result false.
    // With SHA-256 the salt is 32 bytes.
    return EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(context, method) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(context, method) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(context, RSA_PSS_SALTLEN_DIGEST) == 1;
}

std::vector<unsigned char> signWithNumbers(const OpenSSLCryptoKeyRSA& key, const EVP_MD* method,
                                           const std::vector<unsigned char>& digest) {
    const Pkey pkey = evpKey(key);
    // A null key gives a null context, so the one test of the context below covers both.
    const PkeyContext context(pkey ? EVP_PKEY_CTX_new(pkey.get(), nullptr) : nullptr);
    std::size_t size = 0;
    // With a null buffer EVP_PKEY_sign only reports the largest size the value can have, 256 bytes
    // for a 2048-bit key.
    if (!context || EVP_PKEY_sign_init(context.get()) != 1 || !setPss(context.get(), method) ||
        EVP_PKEY_sign(context.get(), nullptr, &size, digest.data(), digest.size()) != 1) {
        fail("RSASSA-PSS: the key cannot sign.");
    }
    std::vector<unsigned char> value(size);
    // Here size goes in as the room available and comes back as the length written, hence the
    // resize after it.
    if (EVP_PKEY_sign(context.get(), value.data(), &size, digest.data(), digest.size()) != 1) {
        fail("RSASSA-PSS: signing failed.");
    }
    value.resize(size);
    return value;
}

class RsaPssHandler final : public AddedMethodHandler {
  public:
    explicit RsaPssHandler(const EVP_MD* (*method)()) : method_(method) {}

    bool appendSignatureHashTxfm(TXFMChain* input, const XMLCh*,
                                 const XSECCryptoKey*) const override {
        appendDigestTransform(*input, method_());
        return true;
    }

    unsigned int signToSafeBuffer(TXFMChain* input, const XMLCh*, const XSECCryptoKey* key,
                                  unsigned int, safeBuffer& result) const override {
        const std::vector<unsigned char> digest = digestOf(*input);
        std::vector<unsigned char> value;
        // This test comes first so that a key which is also an OpenSSL RSA key still signs by its
        // own means.
        if (const auto* own = dynamic_cast<const PssSigningKey*>(key)) {
            value = own->signPss(method_(), digest.data(), digest.size());
        } else if (const auto* rsa = dynamic_cast<const OpenSSLCryptoKeyRSA*>(key)) {
            value = signWithNumbers(*rsa, method_(), digest);
        } else {
            fail("RSASSA-PSS needs an RSA key.");
        }
        // Base64 writes four characters for every three bytes or part of them, and one more is
        // kept for a closing zero: 256 bytes give 4 * 86 + 1 = 345.
        std::string text(4 * ((value.size() + 2) / 3) + 1, '\0');
        const unsigned int length =
            writeBase64Signature(value, text.data(), static_cast<unsigned int>(text.size()));
        result.sbStrcpyIn(text.c_str());
        return length;
    }

    bool verifyBase64Signature(TXFMChain* input, const XMLCh*, const char* signature, unsigned int,
                               const XSECCryptoKey* key) const override {
        // A key that only offers signPss is refused here, since checking a value takes the RSA
        // numbers.
        const auto* rsa = dynamic_cast<const OpenSSLCryptoKeyRSA*>(key);
        if (rsa == nullptr) {
            fail("RSASSA-PSS needs an RSA key.");
        }
        const Pkey pkey = evpKey(*rsa);
        // A key that cannot be used throws, while a signature that does not match returns false.
        if (!pkey) {
            fail("RSASSA-PSS: the key cannot be read.");
        }
        const std::vector<unsigned char> digest = digestOf(*input);
        const std::vector<unsigned char> value = readBase64Signature(signature);
        const PkeyContext context(EVP_PKEY_CTX_new(pkey.get(), nullptr));
        // EVP_PKEY_verify answers 1 for a match, 0 for a mismatch and a negative number for other
        // errors, so comparing with 1 keeps an error from counting as a match.
        return context && EVP_PKEY_verify_init(context.get()) == 1 &&
               setPss(context.get(), method_()) &&
               EVP_PKEY_verify(context.get(), value.data(), value.size(), digest.data(),
                               digest.size()) == 1;
    }

    XSECAlgorithmHandler* clone() const override { return new RsaPssHandler(*this); }

  private:
    // As the library's handlers do, the signed input is digested here, not by the caller.
    std::vector<unsigned char> digestOf(TXFMChain& input) const {
        // This changes the chain: a second call on the same chain would digest the digest.
        appendDigestTransform(input, method_());
        std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
        const unsigned int length =
            input.getLastTxfm()->readBytes(digest.data(), static_cast<unsigned int>(digest.size()));
        // A read of any other length than the method's, such as fewer than 32 bytes for SHA-256,
        // must not go on to be signed or compared.
        if (length != static_cast<unsigned int>(EVP_MD_get_size(method_()))) {
            fail("RSASSA-PSS: the signed data cannot be digested.");
        }
        digest.resize(length);
        return digest;
    }

    // The function is kept rather than its result, because the address of EVP_sha256 is a constant
    // that the constexpr table can hold, while calling it is not.
    const EVP_MD* (*method_)();
};

}  // namespace

std::vector<AddedMethod> rsaPssMethods() {
    static constexpr struct {
        const char* uri;
        const EVP_MD* (*method)();
    } kMethods[] = {
        {"http://www.w3.org/2007/05/xmldsig-more#sha1-rsa-MGF1", EVP_sha1},
        {"http://www.w3.org/2007/05/xmldsig-more#sha224-rsa-MGF1", EVP_sha224},
        {"http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1", EVP_sha256},
        {"http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1", EVP_sha384},
        {"http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1", EVP_sha512},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-224-rsa-MGF1", EVP_sha3_224},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-256-rsa-MGF1", EVP_sha3_256},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-384-rsa-MGF1", EVP_sha3_384},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-512-rsa-MGF1", EVP_sha3_512},
    };
    std::vector<AddedMethod> methods;
    for (const auto& method : kMethods) {
        methods.push_back({method.uri, std::make_unique<RsaPssHandler>(method.method)});
    }
    return methods;
}

}  // namespace notar2
