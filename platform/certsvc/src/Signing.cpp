/*
 * Turns a digest into a signature with an OpenSSL private key, and supplies the parameters a
 * PKCS#11 signature needs. signWithKey sets up the key context, lets OpenSSL sign, and for
 * elliptic curves passes the DER result through ecdsaRaw at half of signatureSize. hashOf,
 * digestInfo and pssParametersOf cover the same four CALG_* values, SHA-1, SHA-256, SHA-384 and
 * SHA-512, so a new hash has to be added to all three.
 */
#include "Signing.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>

#include "notar2/certsvc.h"

namespace notar2::certsvc {
namespace {

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct EcdsaSigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};

}  // namespace

const EVP_MD* hashOf(uint32_t hashAlgorithm) {
    switch (hashAlgorithm) {
        case CALG_SHA1:
            return EVP_sha1();
        case CALG_SHA_256:
            return EVP_sha256();
        case CALG_SHA_384:
            return EVP_sha384();
        case CALG_SHA_512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

// length must be the size of the named hash, because the fixed prefix already states it. SHA-256
// gives 19 + 32 = 51 bytes.
Bytes digestInfo(uint32_t hashAlgorithm, const unsigned char* digest, std::size_t length) {
    // SEQUENCE { SEQUENCE { OID, NULL }, OCTET STRING digest }, up to the digest itself.
    static const Bytes kSha1 = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    static const Bytes kSha256 = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    static const Bytes kSha384 = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                  0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
    static const Bytes kSha512 = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                  0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
    const Bytes* prefix = hashAlgorithm == CALG_SHA1      ? &kSha1
                          : hashAlgorithm == CALG_SHA_256 ? &kSha256
                          : hashAlgorithm == CALG_SHA_384 ? &kSha384
                          : hashAlgorithm == CALG_SHA_512 ? &kSha512
                                                          : nullptr;
    if (prefix == nullptr) {
        return {};
    }
    Bytes info = *prefix;
    info.insert(info.end(), digest, digest + length);
    return info;
}

std::size_t signatureSize(EVP_PKEY* key) {
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
            return static_cast<std::size_t>(EVP_PKEY_get_size(key));
        case EVP_PKEY_EC:
            // Bits round up to whole bytes for each of r and s: P-521 has 521 bits, (521 + 7) / 8
            // = 66, so 132 bytes; P-256 gives 64.
            return 2 * ((static_cast<std::size_t>(EVP_PKEY_get_bits(key)) + 7) / 8);
        default:
            return 0;
    }
}

Bytes ecdsaRaw(const Bytes& der, std::size_t width) {
    const unsigned char* in = der.data();
    const std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(
        d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size())));
    if (!sig) {
        return {};
    }
    Bytes raw(2 * width);
    // DER drops leading zeros, so r and s vary in length; BN_bn2binpad pads each on the left to
    // width and returns -1 for a number too long. With width 32, a 31-byte r gets one zero byte in
    // front.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), static_cast<int>(width)) < 0 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + width, static_cast<int>(width)) <
            0) {
        return {};
    }
    return raw;
}

bool pssParametersOf(uint32_t hashAlgorithm, CK_RSA_PKCS_PSS_PARAMS& parameters) {
    static constexpr struct {
        uint32_t algorithm;
        CK_MECHANISM_TYPE hash;
        CK_RSA_PKCS_MGF_TYPE mgf;
        // Becomes the salt length, equal to the digest size, as signWithKey asks for with
        // RSA_PSS_SALTLEN_DIGEST.
        CK_ULONG length;
    } kParameters[] = {
        {CALG_SHA1, CKM_SHA_1, CKG_MGF1_SHA1, 20},
        {CALG_SHA_256, CKM_SHA256, CKG_MGF1_SHA256, 32},
        {CALG_SHA_384, CKM_SHA384, CKG_MGF1_SHA384, 48},
        {CALG_SHA_512, CKM_SHA512, CKG_MGF1_SHA512, 64},
    };
    for (const auto& known : kParameters) {
        if (known.algorithm == hashAlgorithm) {
            parameters = CK_RSA_PKCS_PSS_PARAMS{known.hash, known.mgf, known.length};
            return true;
        }
    }
    return false;
}

uint32_t signWithKey(EVP_PKEY* key, uint32_t hashAlgorithm, const unsigned char* digest,
                     std::size_t length, Bytes& signature, RsaPadding padding) {
    const int kind = EVP_PKEY_get_base_id(key);
    const EVP_MD* hash = hashOf(hashAlgorithm);
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new(key, nullptr));
    // With the hash set, OpenSSL builds the DigestInfo for PKCS #1 v1.5 itself, so digest is the
    // bare hash value and must have that hash's length.
    if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), hash) <= 0) {
        return NTE_BAD_KEYSET;
    }
    if (kind == EVP_PKEY_RSA && padding == RsaPadding::Pss) {
        if (EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PSS_PADDING) <= 0 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), hash) <= 0 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), RSA_PSS_SALTLEN_DIGEST) <= 0) {
            return NTE_BAD_KEYSET;
        }
    } else if (kind == EVP_PKEY_RSA &&
               EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) {
        return NTE_BAD_KEYSET;
    }
    std::size_t size = 0;
    // With no buffer the call only reports the largest size the signature can have.
    if (EVP_PKEY_sign(context.get(), nullptr, &size, digest, length) <= 0) {
        return NTE_BAD_KEYSET;
    }
    Bytes made(size);
    if (EVP_PKEY_sign(context.get(), made.data(), &size, digest, length) <= 0) {
        return NTE_BAD_KEYSET;
    }
    // The second call stores the real size; an ECDSA signature in DER is often shorter than the
    // maximum, and the tail is not part of it.
    made.resize(size);
    if (kind == EVP_PKEY_EC) {
        made = ecdsaRaw(made, signatureSize(key) / 2);
        if (made.empty()) {
            return NTE_BAD_KEYSET;
        }
    }
    // Set on success alone; on an error the caller's signature is unchanged.
    signature = std::move(made);
    return 0;
}

}  // namespace notar2::certsvc
