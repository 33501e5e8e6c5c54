// Certificate contexts: creation, references, names, properties, time validity, extensions.
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <string>

#include "LastError.h"
#include "Objects.h"

using namespace notar2::certsvc;

namespace {

// The common name, or else the first attribute of the name.
std::string displayName(const X509_NAME* name) {
    // The search starts after position -1, so entry 0 is included; a negative result means the
    // name has no common name, and entry 0 then stands in. A name without entries gives an empty
    // text.
    int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0 && X509_NAME_entry_count(name) > 0) {
        index = 0;
    }
    if (index < 0) {
        return {};
    }
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // The conversion allocates the buffer, and its length is negative on failure. The pointer then
    // stays null, which OPENSSL_free accepts, so one free serves both outcomes.
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    std::string text;
    if (length > 0) {
        text.assign(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    }
    OPENSSL_free(utf8);
    return text;
}

}  // namespace

extern "C" {

PCCERT_CONTEXT CertCreateCertificateContext(uint32_t, const unsigned char* encoded,
                                            uint32_t length) {
    // Callers get the address of the context inside the object, so the pointer is valid only as
    // long as that object. Whatever made the creation fail, the error set is CRYPT_E_ASN1_BADTAG.
    CertObject* object = newCertObject(parseCertificate(encoded, length));
    return object != nullptr ? &object->context : fail(CRYPT_E_ASN1_BADTAG, nullptr);
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT cert) {
    // A null result here sets no last error, unlike a failed creation.
    CertObject* object = retain(objectOf(cert));
    return object != nullptr ? &object->context : nullptr;
}

int CertFreeCertificateContext(PCCERT_CONTEXT cert) {
    release(objectOf(cert));
    return 1;
}

uint32_t CertGetNameStringA(PCCERT_CONTEXT cert, uint32_t, uint32_t flags, void*, char* name,
                            uint32_t size) {
    // Stays empty when there is no object behind `cert`, so the caller gets a size of 1 or an
    // empty string, not an error.
    std::string text;
    if (const CertObject* object = objectOf(cert)) {
        X509* x509 = object->x509.get();
        text = displayName((flags & CERT_NAME_ISSUER_FLAG) != 0 ? X509_get_issuer_name(x509)
                                                                : X509_get_subject_name(x509));
    }
    const auto needed = static_cast<uint32_t>(text.size() + 1);
    if (name == nullptr || size == 0) {
        return needed;
    }
    // Sizes count UTF-8 bytes. For "Anna" `needed` is 5: a buffer of 8 takes 4 bytes and the NUL
    // and returns 5, a buffer of 3 takes "An" and the NUL and returns 3.
    const uint32_t copied = needed <= size ? needed - 1 : size - 1;
    std::memcpy(name, text.data(), copied);
    name[copied] = '\0';
    return copied + 1;
}

int CertGetCertificateContextProperty(PCCERT_CONTEXT cert, uint32_t propId, void* data,
                                      uint32_t* size) {
    const CertObject* object = objectOf(cert);
    if (object == nullptr || size == nullptr) {
        return fail(E_INVALIDARG);
    }
    // Answered before `data` is looked at; the size becomes 0 even when there is no key.
    if (propId == CERT_KEY_PROV_INFO_PROP_ID) {
        *size = 0;
        return object->hasPrivateKey ? 1 : fail(CRYPT_E_NOT_FOUND);
    }
    if (propId != CERT_SHA1_HASH_PROP_ID) {
        return fail(CRYPT_E_NOT_FOUND);
    }
    const Bytes hash = thumbprint(*object);
    const auto needed = static_cast<uint32_t>(hash.size());
    if (data == nullptr) {
        *size = needed;
        return 1;
    }
    // A buffer of 16 bytes for the 20-byte hash fails, but leaves 20 in `*size` for a second try.
    if (*size < needed) {
        *size = needed;
        return fail(E_INVALIDARG);
    }
    std::memcpy(data, hash.data(), hash.size());
    *size = needed;
    return 1;
}

int32_t CertVerifyTimeValidity(const int64_t* when, const CERT_INFO* info) {
    if (info == nullptr) {
        // Null information gives 1, the same value as an expired certificate; only the last error
        // tells them apart.
        return fail(E_INVALIDARG, 1);
    }
    const int64_t now = when != nullptr ? *when : static_cast<int64_t>(std::time(nullptr));
    // Both ends count as valid: for a period of 100 to 200, 99 gives -1, 100 and 200 give 0, and
    // 201 gives 1.
    if (now < info->NotBefore) {
        return -1;
    }
    return now > info->NotAfter ? 1 : 0;
}

const CERT_EXTENSION* CertFindExtension(const char* objId, uint32_t count,
                                        const CERT_EXTENSION* extensions) {
    // A null argument skips the loop and ends as not found. A match points into the caller's
    // array, so it must not outlive it.
    for (uint32_t i = 0; objId != nullptr && extensions != nullptr && i < count; ++i) {
        if (extensions[i].pszObjId != nullptr && std::strcmp(extensions[i].pszObjId, objId) == 0) {
            return &extensions[i];
        }
    }
    return fail(CRYPT_E_NOT_FOUND, nullptr);
}

}  // extern "C"
