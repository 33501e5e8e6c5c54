// Provider contexts and key handles: light handles over the crypto library's key objects.
// The private key of a certificate stays in its store file until a context asks for it.
#include <openssl/x509v3.h>

#include "LastError.h"
#include "Objects.h"

using namespace notar2::certsvc;

namespace {

struct ProviderContext {
    uint32_t type = 0;
    EvpPkeyPtr key;  // null for contexts that hold no key
    uint32_t keySpec = 0;
};

struct KeyHandle {
    EvpPkeyPtr key;
};

ProviderContext* contextOf(HCRYPTPROV prov) { return reinterpret_cast<ProviderContext*>(prov); }

// The key of the certificate's store file, when there is one and it matches.
EvpPkeyPtr loadPrivateKey(const CertObject& cert) {
    if (!cert.hasPrivateKey || cert.file.empty()) {
        return nullptr;
    }
    PemContents pem = parsePemFile(readFile(cert.file));
    if (!pem.privateKey || X509_check_private_key(cert.x509.get(), pem.privateKey.get()) != 1) {
        return nullptr;
    }
    return std::move(pem.privateKey);
}

// A key that may sign is reported as the signature key, any other as the exchange key.
uint32_t keySpecFor(X509* cert) {
    const uint32_t usage = X509_get_key_usage(cert);
    return (usage & KU_DIGITAL_SIGNATURE) != 0 ? AT_SIGNATURE : AT_KEYEXCHANGE;
}

}  // namespace

extern "C" {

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

int CryptReleaseContext(HCRYPTPROV prov, uint32_t) {
    if (prov == 0) {
        return fail(E_INVALIDARG);
    }
    delete contextOf(prov);
    return 1;
}

int CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, uint32_t, void*, HCRYPTPROV* prov,
                                      uint32_t* keySpec, int* callerFreeProv) {
    const CertObject* object = objectOf(cert);
    if (object == nullptr || prov == nullptr) {
        return fail(E_INVALIDARG);
    }
    EvpPkeyPtr key = loadPrivateKey(*object);
    if (!key) {
        return fail(CRYPT_E_NO_KEY_PROPERTY);
    }
    auto* context = new ProviderContext;
    context->type = PROV_RSA_FULL;
    context->key = std::move(key);
    context->keySpec = keySpecFor(object->x509.get());
    *prov = reinterpret_cast<HCRYPTPROV>(context);
    if (keySpec != nullptr) {
        *keySpec = context->keySpec;
    }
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
    if (!context->key || context->keySpec != keySpec) {
        return fail(NTE_NO_KEY);
    }
    auto* handle = new KeyHandle;
    EVP_PKEY_up_ref(context->key.get());
    handle->key.reset(context->key.get());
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
    EVP_PKEY_up_ref(handle->key.get());
    return handle->key.get();
}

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
    const std::string content = toPem(object->x509.get()) + toPkcs8Pem(privateKey.get());
    if (!writeFileAtomically(object->file, content, 0600)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    object->hasPrivateKey = true;
    return 1;
}

}  // extern "C"
