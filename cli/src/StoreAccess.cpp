/*
 * Lists, adds and removes certificates and CRLs in a certificate store through a CryptoAPI-style
 * interface, with OpenSSL objects as input. Callers get a store from openStore and pass it to the
 * other functions, which return plain descriptions made by describe(). Failures are thrown as
 * StoreError, mostly through fail(), which turns the last error code into text. Certificate
 * contexts are held in owning pointers and released only to calls that free them.
 */
#include "StoreAccess.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace notar2::cli {
namespace {

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

std::string errorText(uint32_t code) {
    char number[32];
    std::snprintf(number, sizeof number, "error 0x%08x", code);
    const char* meaning = nullptr;
    switch (code) {
        case ERROR_ACCESS_DENIED:
            meaning = "the store's folder cannot be read or written";
            break;
        case E_OUTOFMEMORY:
            meaning = "out of memory";
            break;
        case CRYPT_E_ASN1_BADTAG:
            meaning = "it is not well-formed";
            break;
        case NTE_BAD_KEYSET:
            meaning = "the key does not belong to the certificate";
            break;
        case E_INVALIDARG:
            meaning = "not possible for this certificate";
            break;
        default:
            return number;
    }
    return std::string(meaning) + " (" + number + ")";
}

// Reads the last error itself, so it must be called before any other store call can replace that
// code.
[[noreturn]] void fail(const std::string& what) {
    throw StoreError(what + ": " + errorText(GetLastError()));
}

std::string hex(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string nameOf(PCCERT_CONTEXT cert, uint32_t flags) {
    // The first call only asks for the size, which counts the terminating null; the second fills
    // the buffer, and the null is then cut off.
    const uint32_t size =
        CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, nullptr, 0);
    std::string name(size, '\0');
    if (size > 0) {
        CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, name.data(), size);
        name.resize(size - 1);
    }
    return name;
}

std::vector<unsigned char> thumbprintOf(PCCERT_CONTEXT cert) {
    // A SHA-1 hash has 20 bytes.
    std::vector<unsigned char> hash(20);
    auto size = static_cast<uint32_t>(hash.size());
    if (CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash.data(), &size) == 0) {
        fail("cannot read a certificate's thumbprint");
    }
    hash.resize(size);
    return hash;
}

std::vector<unsigned char> thumbprintOf(X509* cert) {
    std::vector<unsigned char> hash(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (X509_digest(cert, EVP_sha1(), hash.data(), &size) != 1) {
        // OpenSSL keeps its errors in a queue, where this one could be mistaken for the failure of
        // a later call.
        ERR_clear_error();
        throw StoreError("cannot compute a certificate's thumbprint");
    }
    hash.resize(size);
    return hash;
}

// Null when nothing matches. The thumbprint is taken by value because the blob needs a pointer to
// bytes that are not const.
CertContextPtr findByThumbprint(HCERTSTORE store, std::vector<unsigned char> thumbprint) {
    const CRYPT_DATA_BLOB wanted{static_cast<uint32_t>(thumbprint.size()), thumbprint.data()};
    return CertContextPtr(
        CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_SHA1_HASH, &wanted, nullptr));
}

}  // namespace

StorePtr openStore(const char* name) {
    StorePtr store(CertOpenSystemStoreA(0, name));
    if (!store) {
        // Has its own message because errorText words this code for a certificate, which would not
        // fit a store that cannot be opened.
        if (GetLastError() == E_INVALIDARG) {
            throw StoreError(std::string("cannot open the store ") + name +
                             ": its folder cannot be made (see NOTAR2_STORE_DIR)");
        }
        fail(std::string("cannot open the store ") + name);
    }
    return store;
}

StoredCertificate describe(PCCERT_CONTEXT cert) {
    StoredCertificate stored;
    stored.issuedTo = nameOf(cert, 0);
    stored.issuedBy = nameOf(cert, CERT_NAME_ISSUER_FLAG);
    const CERT_INFO& info = *cert->pCertInfo;
    stored.notAfter = info.NotAfter;
    stored.serialNumber.assign(info.SerialNumber.pbData,
                               info.SerialNumber.pbData + info.SerialNumber.cbData);
    stored.thumbprint = hex(thumbprintOf(cert));
    uint32_t size = 0;
    // Asks only for the size: success shows that the property exists, and no key is read.
    stored.hasPrivateKey =
        CertGetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) != 0;
    CERT_TOKEN_INFO token{};
    token.cbSize = sizeof token;
    if (CertGetTokenInfo(cert, &token) != 0) {
        // Stays empty for a certificate that is on no token; removeCertificate relies on that.
        stored.token = token.label;
    }
    return stored;
}

std::vector<CERT_TOKEN_INFO> listTokens() {
    std::vector<CERT_TOKEN_INFO> tokens;
    // There is no count to ask for, so the first index that fails ends the list.
    for (uint32_t index = 0;; ++index) {
        CERT_TOKEN_INFO token{};
        token.cbSize = sizeof token;
        if (CertEnumTokens(index, &token) == 0) {
            break;
        }
        tokens.push_back(token);
    }
    return tokens;
}

std::string tokenModuleName() {
    const char* named = std::getenv("NOTAR2_PKCS11_MODULE");
    // A variable that is set but empty counts as unset.
    return named != nullptr && named[0] != '\0' ? named : "p11-kit-proxy.so";
}

std::vector<StoredCertificate> listCertificates(HCERTSTORE store) {
    std::vector<StoredCertificate> certificates;
    CertContextPtr cert(CertEnumCertificatesInStore(store, nullptr));
    while (cert) {
        certificates.push_back(describe(cert.get()));
        // The store frees the context it is handed.
        cert.reset(CertEnumCertificatesInStore(store, cert.release()));
    }
    return certificates;
}

// An existing certificate is left as it is: CERT_STORE_ADD_NEW refuses a duplicate, and the one
// already held is then described with false for "added".
AddResult addCertificate(HCERTSTORE store, X509* cert) {
    const std::vector<unsigned char> der = certificateDer(cert);
    PCCERT_CONTEXT added = nullptr;
    if (CertAddEncodedCertificateToStore(store, kEncoding, der.data(),
                                         static_cast<uint32_t>(der.size()), CERT_STORE_ADD_NEW,
                                         &added) != 0) {
        const CertContextPtr owned(added);
        return {describe(owned.get()), true};
    }
    if (GetLastError() != CRYPT_E_EXISTS) {
        fail("cannot add a certificate");
    }
    const CertContextPtr held = findByThumbprint(store, thumbprintOf(cert));
    if (!held) {
        fail("cannot find a certificate the store says it holds");
    }
    return {describe(held.get()), false};
}

AddResult addWithPrivateKey(HCERTSTORE my, X509* cert, EVP_PKEY* key) {
    // Checked first, so that a wrong key leaves the store as it was.
    if (X509_check_private_key(cert, key) != 1) {
        ERR_clear_error();
        throw StoreError("the private key does not belong to the certificate");
    }
    // Must be found out before the add below, which replaces an existing certificate; afterwards a
    // new one and a replaced one look the same.
    const bool held = static_cast<bool>(findByThumbprint(my, thumbprintOf(cert)));
    const std::vector<unsigned char> der = certificateDer(cert);
    PCCERT_CONTEXT added = nullptr;
    if (CertAddEncodedCertificateToStore(my, kEncoding, der.data(),
                                         static_cast<uint32_t>(der.size()),
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added) == 0) {
        fail("cannot add the certificate to MY");
    }
    CertContextPtr stored(added);
    const SecretBytes keyDer = pkcs8Der(key);
    if (keyDer.size() == 0) {
        ERR_clear_error();
        // Undoes the add only if the certificate was new, so one that was there before is not lost
        // because of a key problem.
        if (!held) {
            CertDeleteCertificateFromStore(stored.release());
        }
        throw StoreError("cannot encode the private key");
    }
    if (CertSetPrivateKey(stored.get(), keyDer.data(), static_cast<uint32_t>(keyDer.size())) == 0) {
        // Saved first, because the delete below can change the last error.
        const uint32_t error = GetLastError();
        if (!held) {
            CertDeleteCertificateFromStore(stored.release());
        }
        throw StoreError("cannot store the private key: " + errorText(error));
    }
    return {describe(stored.get()), !held};
}

// True when the CRL was stored. CERT_STORE_ADD_NEWER reports CRYPT_E_EXISTS when the store's own
// CRL is as new or newer, which gives false and not an error.
bool addCrl(HCERTSTORE store, X509_CRL* crl) {
    const std::vector<unsigned char> der = crlDer(crl);
    if (CertAddEncodedCRLToStore(store, kEncoding, der.data(), static_cast<uint32_t>(der.size()),
                                 CERT_STORE_ADD_NEWER, nullptr) != 0) {
        return true;
    }
    if (GetLastError() == CRYPT_E_EXISTS) {
        return false;
    }
    fail("cannot add the CRL");
}

std::optional<StoredCertificate> removeCertificate(HCERTSTORE store,
                                                   std::vector<unsigned char> thumbprint) {
    CertContextPtr cert = findByThumbprint(store, std::move(thumbprint));
    if (!cert) {
        // Only "not found" is an ordinary answer; any other reason for a missing context is
        // thrown.
        if (GetLastError() == CRYPT_E_NOT_FOUND) {
            return std::nullopt;
        }
        fail("cannot search the store");
    }
    // Described before the delete, which frees the context; the texts are needed for the messages
    // and the result.
    StoredCertificate removed = describe(cert.get());
    if (!removed.token.empty()) {
        throw StoreError(removed.issuedTo + " is held on the token \"" + removed.token +
                         "\"; remove it with the token's own tools");
    }
    // Frees the context whether or not it succeeds.
    if (CertDeleteCertificateFromStore(cert.release()) == 0) {
        fail("cannot remove " + removed.issuedTo);
    }
    return removed;
}

std::string formatDate(int64_t unixTime) {
    const auto seconds = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    // The date is in UTC, so it does not depend on the local time zone. Day and month have no
    // leading zeros: 0 gives "1.1.1970".
    gmtime_r(&seconds, &parts);
    return std::to_string(parts.tm_mday) + "." + std::to_string(parts.tm_mon + 1) + "." +
           std::to_string(parts.tm_year + 1900);
}

std::string formatSerialNumber(const std::vector<unsigned char>& serial) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Three characters a byte, as each is followed by a space, the last one too: 01 and ab give
    // "01 ab ".
    text.reserve(3 * serial.size());
    for (const unsigned char byte : serial) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
        text += ' ';
    }
    return text;
}

}  // namespace notar2::cli
