// Provider contexts and key handles: light handles over the crypto library's key objects, or
// over a key on a token.  The private key of a certificate stays in its store file until a
// context asks for it; a token's never leaves the token.
#include <openssl/x509v3.h>

#include <cstring>

#include "LastError.h"
#include "Objects.h"
#include "Signing.h"
#include "tokens/TokenSigner.h"

using namespace notar2::certsvc;

namespace {

// Comes in three shapes: without a key from CryptAcquireContextA, with a private key from a store
// file, or with a token and just the public key. Functions tell them apart by whether key and
// token are null.
struct ProviderContext {
    uint32_t type = 0;
    EvpPkeyPtr key;  // null for contexts that hold no key; the public key for a token's
    uint32_t keySpec = 0;
    std::shared_ptr<TokenSigner> token;  // the key's token; null for a file key
};

// Holds its own reference to the key and a share in the token, so it stays valid memory after its
// context has been released.
struct KeyHandle {
    EvpPkeyPtr key;
    std::shared_ptr<TokenSigner> token;
};

ProviderContext* contextOf(HCRYPTPROV prov) { return reinterpret_cast<ProviderContext*>(prov); }

// The key of the certificate's store file, when there is one and it matches.
EvpPkeyPtr loadPrivateKey(const CertObject& cert) {
    if (!cert.hasPrivateKey || cert.file.empty()) {
        return nullptr;
    }
    PemContents pem = parsePemFile(readFile(cert.file));
    // The file is read afresh on each call, so the key is matched against the certificate each
    // time, too.
    if (!pem.privateKey || X509_check_private_key(cert.x509.get(), pem.privateKey.get()) != 1) {
        return nullptr;
    }
    // privateKey is a member of a local, which a plain return would not move.
    return std::move(pem.privateKey);
}

// A key that may sign is reported as the signature key, any other as the exchange key.
uint32_t keySpecFor(X509* cert) {
    // OpenSSL returns all bits set when the certificate has no key usage extension, so such a key
    // is reported as AT_SIGNATURE.
    const uint32_t usage = X509_get_key_usage(cert);
    return (usage & KU_DIGITAL_SIGNATURE) != 0 ? AT_SIGNATURE : AT_KEYEXCHANGE;
}

// CryptSignDigest and CryptSignDigestPss.
int signDigest(HCRYPTKEY key, uint32_t hashAlgorithm, const unsigned char* digest,
               uint32_t digestLength, unsigned char* signature, uint32_t* signatureLength,
               RsaPadding padding) {
    const auto* handle = reinterpret_cast<const KeyHandle*>(key);
    const EVP_MD* hash = hashOf(hashAlgorithm);
    // The digest must have exactly the length of its algorithm, for instance 32 bytes for SHA-256.
    if (handle == nullptr || !handle->key || signatureLength == nullptr || hash == nullptr ||
        digest == nullptr || digestLength != static_cast<uint32_t>(EVP_MD_get_size(hash))) {
        return fail(E_INVALIDARG);
    }
    // For a token's key this is only the public half, which is enough to tell the type and the
    // signature size; the signing goes through the token.
    EVP_PKEY* publicOrPrivate = handle->key.get();
    const bool rsa = EVP_PKEY_get_base_id(publicOrPrivate) == EVP_PKEY_RSA;
    const std::size_t size = signatureSize(publicOrPrivate);
    if (size == 0 || (padding == RsaPadding::Pss && !rsa)) {
        return fail(E_INVALIDARG);
    }
    // A null buffer is a size query, answered before anything is signed or the token is used.
    if (signature == nullptr) {
        *signatureLength = static_cast<uint32_t>(size);
        return 1;
    }
    // The needed size is reported along with the failure, so the caller can retry with a larger
    // buffer.
    if (*signatureLength < size) {
        *signatureLength = static_cast<uint32_t>(size);
        return fail(E_INVALIDARG);
    }

    Bytes made;
    uint32_t error = 0;
    if (!handle->token) {
        error = signWithKey(publicOrPrivate, hashAlgorithm, digest, digestLength, made, padding);
    } else if (rsa && padding == RsaPadding::Pss) {
        // The mechanism only points at the parameters, so they have to live until sign returns.
        CK_RSA_PKCS_PSS_PARAMS parameters{};
        pssParametersOf(hashAlgorithm, parameters);
        const CK_MECHANISM pss{CKM_RSA_PKCS_PSS, &parameters, sizeof parameters};
        error = handle->token->sign(pss, Bytes(digest, digest + digestLength), made);
    } else if (rsa) {
        const CK_MECHANISM pkcs1{CKM_RSA_PKCS, nullptr, 0};
        // CKM_RSA_PKCS pads but does not name the hash, so the digest is wrapped in a DigestInfo
        // first. The PSS mechanism above takes the bare digest, as its parameters name the hash.
        error = handle->token->sign(pkcs1, digestInfo(hashAlgorithm, digest, digestLength), made);
    } else {
        // The token gives r and s side by side already, each as wide as the order.
        const CK_MECHANISM ecdsa{CKM_ECDSA, nullptr, 0};
        error = handle->token->sign(ecdsa, Bytes(digest, digest + digestLength), made);
    }
    // Also guards the copy below: the buffer was checked against size, not against what the signer
    // actually made.
    if (error == 0 && made.size() != size) {
        error = NTE_BAD_KEYSET;
    }
    if (error != 0) {
        return fail(error);
    }
    std::memcpy(signature, made.data(), made.size());
    *signatureLength = static_cast<uint32_t>(made.size());
    return 1;
}

}  // namespace

extern "C" {

// Makes a context without key or token, so CryptGetUserKey answers it with NTE_NO_KEY and the
// token functions with NTE_BAD_TYPE. The names and flags passed in are ignored.
int CryptAcquireContextA(HCRYPTPROV* prov, const char*, const char*, uint32_t provType, uint32_t) {
    if (prov == nullptr) {
        return fail(E_INVALIDARG);
    }
    *prov = 0;
    if (provType != PROV_RSA_FULL && provType != PROV_DSS) {
        return fail(NTE_BAD_PROV_TYPE);
    }
    auto* context = new ProviderContext;
    context->type = provType;
    *prov = reinterpret_cast<HCRYPTPROV>(context);
    return 1;
}

// Deleting the context alone would not end the token's use, because key handles share the same
// TokenSigner. Handles to file keys go on working, as they hold their own reference.
int CryptReleaseContext(HCRYPTPROV prov, uint32_t) {
    if (prov == 0) {
        return fail(E_INVALIDARG);
    }
    ProviderContext* context = contextOf(prov);
    if (context->token) {
        // Key handles still about must not go on signing with this context's login.
        context->token->close();
    }
    delete context;
    return 1;
}

int CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, uint32_t, void*, HCRYPTPROV* prov,
                                      uint32_t* keySpec, int* callerFreeProv) {
    const CertObject* object = objectOf(cert);
    if (object == nullptr || prov == nullptr) {
        return fail(E_INVALIDARG);
    }
    const bool onToken = object->token != nullptr;
    // A token's certificate supplies its public key here. If it is marked as having no private
    // key, the other branch is taken, and loadPrivateKey returns null for the same reason.
    EvpPkeyPtr key = onToken && object->hasPrivateKey
                         ? EvpPkeyPtr(X509_get_pubkey(object->x509.get()))
                         : loadPrivateKey(*object);
    if (!key) {
        return fail(CRYPT_E_NO_KEY_PROPERTY);
    }
    auto* context = new ProviderContext;
    context->type = PROV_RSA_FULL;
    context->key = std::move(key);
    if (onToken) {
        // Each acquired context gets a TokenSigner of its own, shared only with the key handles
        // taken from it.
        context->token = std::make_shared<TokenSigner>(object->token);
    }
    context->keySpec = keySpecFor(object->x509.get());
    *prov = reinterpret_cast<HCRYPTPROV>(context);
    if (keySpec != nullptr) {
        *keySpec = context->keySpec;
    }
    // The context is new on every call, so the caller always has to release it with
    // CryptReleaseContext.
    if (callerFreeProv != nullptr) {
        *callerFreeProv = 1;
    }
    return 1;
}

int CryptGetUserKey(HCRYPTPROV prov, uint32_t keySpec, HCRYPTKEY* key) {
    const ProviderContext* context = contextOf(prov);
    if (context == nullptr || key == nullptr) {
        return fail(E_INVALIDARG);
    }
    *key = 0;
    // keySpec must be the one that CryptAcquireCertificatePrivateKey reported; asking for the
    // exchange key of a context that holds a signature key fails.
    if (!context->key || context->keySpec != keySpec) {
        return fail(NTE_NO_KEY);
    }
    auto* handle = new KeyHandle;
    // reset takes over a reference without adding one, so it is raised first; otherwise context
    // and handle would both free the same one.
    EVP_PKEY_up_ref(context->key.get());
    handle->key.reset(context->key.get());
    handle->token = context->token;
    *key = reinterpret_cast<HCRYPTKEY>(handle);
    return 1;
}

int CryptDestroyKey(HCRYPTKEY key) {
    if (key == 0) {
        return fail(E_INVALIDARG);
    }
    delete reinterpret_cast<KeyHandle*>(key);
    return 1;
}

void* CryptGetKeyObject(HCRYPTKEY key) {
    auto* handle = reinterpret_cast<KeyHandle*>(key);
    if (handle == nullptr || !handle->key) {
        return fail(E_INVALIDARG, nullptr);
    }
    // The extra reference belongs to the caller, who frees it with EVP_PKEY_free. For a token's
    // key, the object holds only the public half.
    EVP_PKEY_up_ref(handle->key.get());
    return handle->key.get();
}

// Attaches a key to a certificate that has a store file. Parsing and matching come first, so a
// wrong key leaves the file as it was.
int CertSetPrivateKey(PCCERT_CONTEXT cert, const unsigned char* key, uint32_t length) {
    CertObject* object = objectOf(cert);
    if (object == nullptr || object->file.empty()) {
        return fail(E_INVALIDARG);
    }
    EvpPkeyPtr privateKey = parsePrivateKey(key, length);
    if (!privateKey) {
        return fail(CRYPT_E_ASN1_BADTAG);
    }
    if (X509_check_private_key(object->x509.get(), privateKey.get()) != 1) {
        return fail(NTE_BAD_KEYSET);
    }
    // The file is replaced as a whole, so only this certificate and key remain in it, in the form
    // that loadPrivateKey reads back.
    const std::string content = toPem(object->x509.get()) + toPkcs8Pem(privateKey.get());
    if (!writeFileAtomically(object->file, content, 0600)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    // Set only after the file is in place, since loadPrivateKey relies on this flag before it
    // opens the file.
    object->hasPrivateKey = true;
    return 1;
}

int CryptGetTokenInfo(HCRYPTPROV prov, CERT_TOKEN_INFO* info) {
    const ProviderContext* context = contextOf(prov);
    if (context == nullptr || info == nullptr) {
        return fail(E_INVALIDARG);
    }
    if (!context->token) {
        return fail(NTE_BAD_TYPE);
    }
    // Filled in a local first, so the caller's structure stays unchanged when the token reports an
    // error.
    CERT_TOKEN_INFO current{};
    if (const uint32_t error = context->token->currentInfo(current)) {
        return fail(error);
    }
    *info = current;
    return 1;
}

int CryptSetProvParam(HCRYPTPROV prov, uint32_t param, const unsigned char* data, uint32_t) {
    const ProviderContext* context = contextOf(prov);
    if (context == nullptr || param != PP_SIGNATURE_PIN) {
        return fail(E_INVALIDARG);
    }
    if (!context->token) {
        return fail(NTE_BAD_TYPE);
    }
    // Logs in on the signer that the context shares with its key handles, so handles taken earlier
    // sign through the same one.
    const uint32_t error = context->token->login(reinterpret_cast<const char*>(data));
    return error == 0 ? 1 : fail(error);
}

int CryptSignDigest(HCRYPTKEY key, uint32_t hashAlgorithm, const unsigned char* digest,
                    uint32_t digestLength, unsigned char* signature, uint32_t* signatureLength) {
    // The padding matters for RSA only; an elliptic curve key is signed with ECDSA on this path,
    // while CryptSignDigestPss refuses it.
    return signDigest(key, hashAlgorithm, digest, digestLength, signature, signatureLength,
                      RsaPadding::Pkcs1);
}

int CryptSignDigestPss(HCRYPTKEY key, uint32_t hashAlgorithm, const unsigned char* digest,
                       uint32_t digestLength, unsigned char* signature, uint32_t* signatureLength) {
    return signDigest(key, hashAlgorithm, digest, digestLength, signature, signatureLength,
                      RsaPadding::Pss);
}

}  // extern "C"
