// Opening stores, enumerating and finding certificates, adding and removing them.
#include "Store.h"

#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "LastError.h"
#include "StoreLocation.h"
#include "tokens/TokenListing.h"

// Gives back the store's own references; an object a caller still holds lives on until its last
// release.
CertStore::~CertStore() {
    for (CertObject* object : certificates) {
        notar2::certsvc::release(object);
    }
    for (CrlObject* object : crls) {
        notar2::certsvc::release(object);
    }
}

namespace notar2::certsvc {
namespace {

namespace fs = std::filesystem;

bool isCrlFile(const fs::path& file) { return file.extension() == ".crl"; }

// Appends what the file holds to the store's lists and skips what cannot be parsed. When a PEM
// file has several certificates, each gets the same file path.
void readStoreFile(CertStore& store, const fs::path& file) {
    const Bytes content = readFile(file.string());
    if (isCrlFile(file)) {
        if (CrlObject* crl = newCrlObject(parseCrl(content.data(), content.size()), file)) {
            crl->context.hCertStore = &store;
            store.crls.push_back(crl);
        }
        return;
    }
    PemContents pem = parsePemFile(content);
    for (std::size_t i = 0; i < pem.certificates.size(); ++i) {
        // A key belongs to the first certificate of its file, and only when it matches it.
        const bool withKey =
            i == 0 && pem.privateKey &&
            X509_check_private_key(pem.certificates[i].get(), pem.privateKey.get()) == 1;
        // withKey had to be worked out above, as the move leaves pem.certificates[i] null.
        if (CertObject* cert = newCertObject(std::move(pem.certificates[i]), file)) {
            cert->hasPrivateKey = withKey;
            cert->context.hCertStore = &store;
            store.certificates.push_back(cert);
        }
    }
}

// Derived from the certificate itself, so adding the same one again leads to the same path;
// CertAddEncodedCertificateToStore detects a duplicate that way.
std::string fileNameFor(const CertObject& cert) { return toHex(thumbprint(cert)) + ".pem"; }

// Files in MY can carry a private key, so only the owner may read them.
unsigned fileModeFor(const CertStore& store) { return store.name == "MY" ? 0600 : 0644; }

// The certificates of the tokens present, after the file certificates.
void readTokens(CertStore& store) {
    for (TokenCertificate& found : currentTokenCertificates()) {
        CertObject* cert = newCertObject(parseCertificate(found.der.data(), found.der.size()));
        if (cert == nullptr) {
            continue;
        }
        // Read before the next line moves found.object away and leaves it null.
        cert->hasPrivateKey = found.object->hasKey;
        cert->token = std::move(found.object);
        cert->context.hCertStore = &store;
        store.certificates.push_back(cert);
    }
}

}  // namespace

// Consumes the caller's reference to cert on each path: it is released for a duplicate, otherwise
// kept in the list. For a duplicate, CERT_STORE_ADD_NEW fails, and other dispositions but
// CERT_STORE_ADD_ALWAYS succeed with the certificate already stored. Under CERT_STORE_ADD_ALWAYS
// the same certificate can be listed twice.
int addToMemoryStore(CertStore& store, CertObject* cert, uint32_t disposition,
                     PCCERT_CONTEXT* added) {
    if (disposition != CERT_STORE_ADD_ALWAYS) {
        const auto same = std::find_if(
            store.certificates.begin(), store.certificates.end(),
            [cert](const CertObject* c) { return X509_cmp(c->x509.get(), cert->x509.get()) == 0; });
        if (same != store.certificates.end()) {
            release(cert);
            if (disposition == CERT_STORE_ADD_NEW) {
                return fail(CRYPT_E_EXISTS);
            }
            if (added != nullptr) {
                *added = &retain(*same)->context;
            }
            return 1;
        }
    }
    cert->context.hCertStore = &store;
    store.certificates.push_back(cert);
    if (added != nullptr) {
        *added = &retain(cert)->context;
    }
    return 1;
}

std::unique_ptr<CertStore> openStore(const std::string& name) {
    const auto folder = storeFolder(name);
    if (!folder) {
        return fail(E_INVALIDARG, nullptr);
    }
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(*folder, error)) {
        if (entry.is_regular_file(error)) {
            files.push_back(entry.path());
        }
    }
    if (error) {
        return fail(ERROR_ACCESS_DENIED, nullptr);
    }
    // Directory order is unspecified. Byte order makes enumeration repeatable and is what the
    // upper_bound in CertAddEncodedCertificateToStore relies on.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return std::strcmp(a.filename().c_str(), b.filename().c_str()) < 0;
    });

    auto store = std::make_unique<CertStore>();
    store->name = name;
    store->folder = folder->string();
    for (const auto& file : files) {
        readStoreFile(*store, file);
    }
    // Tokens come last; CertAddEncodedCertificateToStore treats the first of them as the end of
    // the file certificates.
    if (name == "MY") {
        readTokens(*store);
    }
    return store;
}

}  // namespace notar2::certsvc

using namespace notar2::certsvc;

extern "C" {

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV, const char* storeName) {
    if (storeName == nullptr) {
        return fail(E_INVALIDARG, nullptr);
    }
    // Ownership passes to the caller, who ends it with CertCloseStore; on null openStore has set
    // the last error.
    return openStore(storeName).release();
}

HCERTSTORE CertOpenStore(const char* storeProvider, uint32_t, HCRYPTPROV, uint32_t, const void*) {
    // The provider is compared as a pointer value, not as text.
    if (storeProvider != CERT_STORE_PROV_MEMORY) {
        return fail(E_INVALIDARG, nullptr);
    }
    // Its empty folder is what marks the store as in-memory later.
    return new CertStore();
}

int CertCloseStore(HCERTSTORE store, uint32_t) {
    delete store;
    return 1;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    return CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                      CERT_FIND_ANY, nullptr, previous);
}

// Returns the next match after previous and takes over the caller's reference to previous, even on
// failure, so a loop can pass each result back in. With three certificates and the second (index
// 1) as previous, the search starts at 2 and returns the third; the call after that starts at 3
// and ends with CRYPT_E_NOT_FOUND.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, uint32_t, uint32_t, uint32_t findType,
                                          const void* findPara, PCCERT_CONTEXT previous) {
    CertObject* previousObject = objectOf(previous);
    // Looked up before the release, which may free the object.
    const std::size_t start =
        store != nullptr ? positionAfter(store->certificates, previousObject) : 0;
    release(previousObject);
    if (store == nullptr || (findType != CERT_FIND_ANY && findType != CERT_FIND_SHA1_HASH)) {
        return fail(E_INVALIDARG, nullptr);
    }
    const auto* wanted = static_cast<const CRYPT_DATA_BLOB*>(findPara);
    if (findType == CERT_FIND_SHA1_HASH && wanted == nullptr) {
        return fail(E_INVALIDARG, nullptr);
    }
    for (std::size_t i = start; i < store->certificates.size(); ++i) {
        CertObject* cert = store->certificates[i];
        if (findType == CERT_FIND_SHA1_HASH) {
            const Bytes hash = thumbprint(*cert);
            // The length test comes first so that memcmp reads no further than the caller's blob.
            if (wanted->cbData != hash.size() ||
                std::memcmp(wanted->pbData, hash.data(), hash.size()) != 0) {
                continue;
            }
        }
        return &retain(cert)->context;
    }
    return fail(CRYPT_E_NOT_FOUND, nullptr);
}

int CertAddEncodedCertificateToStore(HCERTSTORE store, uint32_t, const unsigned char* encoded,
                                     uint32_t length, uint32_t disposition, PCCERT_CONTEXT* added) {
    if (added != nullptr) {
        *added = nullptr;
    }
    if (store == nullptr) {
        return fail(E_INVALIDARG);
    }
    CertObject* cert = newCertObject(parseCertificate(encoded, length));
    if (cert == nullptr) {
        return fail(CRYPT_E_ASN1_BADTAG);
    }
    // addToMemoryStore takes over the reference, so cert must not be released here.
    if (store->folder.empty()) {
        return addToMemoryStore(*store, cert, disposition, added);
    }
    const std::string file = store->folder + "/" + fileNameFor(*cert);
    const bool exists = std::filesystem::exists(file);
    if (exists && disposition == CERT_STORE_ADD_NEW) {
        release(cert);
        return fail(CRYPT_E_EXISTS);
    }
    // Replacing a certificate in MY keeps the private key stored with it.
    std::string content = toPem(cert->x509.get());
    if (exists) {
        const Bytes old = readFile(file);
        PemContents pem = parsePemFile(old);
        if (pem.privateKey && X509_check_private_key(cert->x509.get(), pem.privateKey.get())) {
            content += toPkcs8Pem(pem.privateKey.get());
            cert->hasPrivateKey = true;
        }
    }
    // Nothing in the open store has changed yet, so a failed write only needs cert released.
    if (!writeFileAtomically(file, content, fileModeFor(*store))) {
        release(cert);
        return fail(ERROR_ACCESS_DENIED);
    }
    cert->file = file;
    cert->context.hCertStore = store;
    if (added != nullptr) {
        *added = &retain(cert)->context;
    }
    // Keep the in-memory store as a fresh open would read it.
    auto& certs = store->certificates;
    // The rewritten file holds just the new certificate, so each entry read from that path goes.
    // remove_if runs the test once per entry, so each is released once.
    certs.erase(std::remove_if(certs.begin(), certs.end(),
                               [&](CertObject* c) {
                                   const bool same = c->file == file;
                                   if (same) {
                                       release(c);
                                   }
                                   return same;
                               }),
                certs.end());
    // Among the file certificates, which come before the tokens' ones.
    const auto tokens = std::find_if(certs.begin(), certs.end(),
                                     [](const CertObject* c) { return c->token != nullptr; });
    // Token certificates have an empty file and would break the order the search needs, so it
    // stops at the first of them. With files 1a.pem and 7c.pem and then a token, 3f.pem goes in at
    // index 1.
    certs.insert(std::upper_bound(
                     certs.begin(), tokens, cert,
                     [](const CertObject* a, const CertObject* b) { return a->file < b->file; }),
                 cert);
    return 1;
}

// Takes over the caller's reference on each path. Certificates without a file, such as those of
// tokens or in-memory stores, are refused.
int CertDeleteCertificateFromStore(PCCERT_CONTEXT cert) {
    CertObject* object = objectOf(cert);
    if (object == nullptr || object->file.empty()) {
        release(object);
        return fail(E_INVALIDARG);
    }
    std::error_code error;
    // Done before the release, since object->file may die with the object. A false result, whether
    // the file was gone or could not be removed, becomes ERROR_FILE_NOT_FOUND.
    const bool removed = std::filesystem::remove(object->file, error);
    release(object);
    return removed ? 1 : fail(ERROR_FILE_NOT_FOUND);
}

}  // extern "C"
