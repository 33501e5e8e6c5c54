// Issuers and revocation lists in a store: look-up with signature and time checks, and the
// import of a CRL that replaces an older one of the same issuer.
#include <openssl/x509.h>

#include <ctime>
#include <filesystem>

#include "LastError.h"
#include "Objects.h"
#include "Store.h"

using namespace notar2::certsvc;

namespace {

// X509_cmp_current_time gives -1 for a time at or before now, 1 for a later one and 0 for one it
// cannot read, so an unreadable time counts as not valid. A null notAfter, as in a CRL without
// nextUpdate, means there is no end.
bool currentlyValid(const ASN1_TIME* notBefore, const ASN1_TIME* notAfter) {
    return X509_cmp_current_time(notBefore) < 0 &&
           (notAfter == nullptr || X509_cmp_current_time(notAfter) > 0);
}

// Clears each asked-for flag whose check passed.
void clearPassed(uint32_t* flags, bool signatureOk, bool timeOk) {
    // A bit the caller did not set stays clear either way, so afterwards a set flag means asked
    // for and failed.
    if (signatureOk) {
        *flags &= ~CERT_STORE_SIGNATURE_FLAG;
    }
    if (timeOk) {
        *flags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
    }
}

std::string crlFileName(CertStore& store, X509_CRL* crl) {
    // With der null, i2d_X509_NAME allocates the buffer itself, so it must go back through
    // OPENSSL_free. Hashing the issuer name gives CRLs of one issuer the same file name.
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(X509_CRL_get_issuer(crl), &der);
    const Bytes issuer(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return store.folder + "/" + toHex(sha1(issuer)) + ".crl";
}

}  // namespace

extern "C" {

// Returns the next certificate after previousIssuer that could have issued subject. A candidate
// whose checks fail is still returned, with its flags left set; a caller wanting another passes it
// back as previousIssuer. That reference is given up on every path, even when the arguments are
// refused.
PCCERT_CONTEXT CertGetIssuerCertificateFromStore(HCERTSTORE store, PCCERT_CONTEXT subject,
                                                 PCCERT_CONTEXT previousIssuer, uint32_t* flags) {
    CertObject* previous = objectOf(previousIssuer);
    const CertObject* subjectObject = objectOf(subject);
    const std::size_t start = store != nullptr ? positionAfter(store->certificates, previous) : 0;
    release(previous);
    if (store == nullptr || subjectObject == nullptr || flags == nullptr) {
        return fail(E_INVALIDARG, nullptr);
    }
    X509* child = subjectObject->x509.get();
    for (std::size_t i = start; i < store->certificates.size(); ++i) {
        CertObject* candidate = store->certificates[i];
        X509* issuer = candidate->x509.get();
        // Compares names and, where present, key identifiers and key usage; the signature itself
        // is checked only below.
        if (X509_check_issued(issuer, child) != X509_V_OK) {
            continue;
        }
        EVP_PKEY* key = X509_get0_pubkey(issuer);
        clearPassed(flags, key != nullptr && X509_verify(child, key) == 1,
                    currentlyValid(X509_get0_notBefore(issuer), X509_get0_notAfter(issuer)));
        return &retain(candidate)->context;
    }
    return fail(CRYPT_E_NOT_FOUND, nullptr);
}

PCCRL_CONTEXT CertGetCRLFromStore(HCERTSTORE store, PCCERT_CONTEXT issuer, PCCRL_CONTEXT previous,
                                  uint32_t* flags) {
    CrlObject* previousObject = objectOf(previous);
    const std::size_t start = store != nullptr ? positionAfter(store->crls, previousObject) : 0;
    release(previousObject);
    if (store == nullptr || flags == nullptr) {
        return fail(E_INVALIDARG, nullptr);
    }
    const CertObject* issuerObject = objectOf(issuer);
    for (std::size_t i = start; i < store->crls.size(); ++i) {
        CrlObject* candidate = store->crls[i];
        X509_CRL* crl = candidate->crl.get();
        // Without an issuer each CRL matches, but key is then null below and the signature flag
        // stays set.
        if (issuerObject != nullptr &&
            X509_NAME_cmp(X509_CRL_get_issuer(crl),
                          X509_get_subject_name(issuerObject->x509.get())) != 0) {
            continue;
        }
        EVP_PKEY* key =
            issuerObject != nullptr ? X509_get0_pubkey(issuerObject->x509.get()) : nullptr;
        clearPassed(flags, key != nullptr && X509_CRL_verify(crl, key) == 1,
                    currentlyValid(X509_CRL_get0_lastUpdate(crl), X509_CRL_get0_nextUpdate(crl)));
        return &retain(candidate)->context;
    }
    return fail(CRYPT_E_NOT_FOUND, nullptr);
}

int CertFreeCRLContext(PCCRL_CONTEXT crl) {
    release(objectOf(crl));
    return 1;
}

int CertAddEncodedCRLToStore(HCERTSTORE store, uint32_t, const unsigned char* encoded,
                             uint32_t length, uint32_t disposition, PCCRL_CONTEXT* added) {
    if (added != nullptr) {
        *added = nullptr;
    }
    if (store == nullptr) {
        return fail(E_INVALIDARG);
    }
    // fresh starts with one reference. Each failure below has to release it; on success the
    // store's list takes it over.
    CrlObject* fresh = newCrlObject(parseCrl(encoded, length));
    if (fresh == nullptr) {
        return fail(CRYPT_E_ASN1_BADTAG);
    }
    X509_CRL* crl = fresh->crl.get();

    // The stored CRL of the same issuer, if any.
    auto& crls = store->crls;
    auto existing = crls.end();
    for (auto it = crls.begin(); it != crls.end(); ++it) {
        if (X509_NAME_cmp(X509_CRL_get_issuer((*it)->crl.get()), X509_CRL_get_issuer(crl)) == 0) {
            existing = it;
            break;
        }
    }
    if (existing != crls.end()) {
        // Equal dates are not newer: with the same lastUpdate on both, CERT_STORE_ADD_NEWER ends
        // in CRYPT_E_EXISTS. Dispositions other than the two tested below replace the stored CRL
        // even by an older one.
        const bool newer = ASN1_TIME_compare(X509_CRL_get0_lastUpdate(crl),
                                             X509_CRL_get0_lastUpdate((*existing)->crl.get())) > 0;
        const bool keepOld =
            disposition == CERT_STORE_ADD_NEW || (disposition == CERT_STORE_ADD_NEWER && !newer);
        if (keepOld) {
            release(fresh);
            return fail(CRYPT_E_EXISTS);
        }
    }

    // A replacement reuses the path of the old file, so the issuer does not end up with two.
    const std::string file = existing != crls.end() ? (*existing)->file : crlFileName(*store, crl);
    const std::string der(fresh->der.begin(), fresh->der.end());
    // Writing comes before the list changes, so a failed write leaves the open store as it was.
    if (!writeFileAtomically(file, der, 0644)) {
        release(fresh);
        return fail(ERROR_ACCESS_DENIED);
    }
    fresh->file = file;
    fresh->context.hCertStore = store;
    if (existing != crls.end()) {
        // Drops only the store's reference; a caller still holding the old CRL keeps it alive.
        release(*existing);
        *existing = fresh;
    } else {
        crls.push_back(fresh);
    }
    if (added != nullptr) {
        *added = &retain(fresh)->context;
    }
    return 1;
}

}  // extern "C"
