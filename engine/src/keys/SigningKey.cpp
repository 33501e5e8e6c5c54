#include "keys/SigningKey.h"

#include <openssl/evp.h>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyHMAC.hpp>
#include <xsec/enc/OpenSSL/OpenSSLCryptoKeyRSA.hpp>

#include <cstring>
#include <utility>

#include "certs/CertFunctions.h"
#include "certs/CertificateChecks.h"
#include "certs/CertificateText.h"
#include "certs/CurrentCertificate.h"
#include "codes/ResultCodes.h"
#include "dialogs/Dialogs.h"
#include "keys/EcSigningKey.h"
#include "keys/TokenEcKey.h"
#include "keys/TokenFailure.h"
#include "keys/TokenLogin.h"
#include "keys/TokenRsaKey.h"
#include "runtime/LastError.h"
#include "runtime/Trace.h"

namespace notar2 {
namespace {

void releaseContext(HCRYPTPROV context) {
    auto release = NOTAR2_CERT_FUNCTION(CryptReleaseContext);
    if (context != 0 && release != nullptr) {
        release(context, 0);
    }
}

int fail(int32_t code) {
    recordError(code, "");
    return code;
}

// A DSS context: the default provider, no container; a second try creates the key set.
HCRYPTPROV acquireDssContext() {
    auto acquire = NOTAR2_CERT_FUNCTION(CryptAcquireContextA);
    HCRYPTPROV context = 0;
    if (acquire != nullptr &&
        (acquire(&context, nullptr, nullptr, PROV_DSS, 0) != 0 ||
         acquire(&context, nullptr, nullptr, PROV_DSS, CRYPT_NEWKEYSET) != 0)) {
        return context;
    }
    return 0;
}

// The key object of a key handle: RSA, or EC when `ellipticCurve` allows it; null for a key
// of another kind, which the signature methods cannot sign with.  A token key's object is
// made from the certificate's public key, which is all that leaves the token, and signs
// through `token`; a file key's from its private key.
std::unique_ptr<XSECCryptoKey> keyObjectOf(HCRYPTKEY handle, bool ellipticCurve,
                                           const std::shared_ptr<const TokenKeyHandle>& token,
                                           KeyKind& kind) {
    auto getObject = NOTAR2_CERT_FUNCTION(CryptGetKeyObject);
    auto* pkey = getObject != nullptr ? static_cast<EVP_PKEY*>(getObject(handle)) : nullptr;
    if (pkey == nullptr) {
        return nullptr;
    }
    std::unique_ptr<XSECCryptoKey> key;
    if (EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA) {
        if (token) {
            key = std::make_unique<TokenRsaKey>(token, pkey);  // takes a reference
        } else {
            key = std::make_unique<OpenSSLCryptoKeyRSA>(pkey);  // takes a copy
        }
        kind = KeyKind::Rsa;
    } else if (ellipticCurve && EVP_PKEY_get_base_id(pkey) == EVP_PKEY_EC) {
        if (token) {
            key = std::make_unique<TokenEcKey>(token);
        } else {
            key = std::make_unique<EcSigningKey>(pkey);  // takes a reference
        }
        kind = KeyKind::EllipticCurve;
    }
    EVP_PKEY_free(pkey);
    return key;
}

enum class KeyPlace { File, Token, Gone };

// Where the key of `context` lives; for a token key, the token's state in `token`.  The
// services answer NTE_BAD_TYPE for a file key, and services without tokens lack the function.
KeyPlace keyPlaceOf(HCRYPTPROV context, CERT_TOKEN_INFO& token, int32_t& goneCode) {
    auto getInfo = NOTAR2_CERT_FUNCTION(CryptGetTokenInfo);
    auto lastError = NOTAR2_CERT_FUNCTION(GetLastError);
    token = CERT_TOKEN_INFO{};
    token.cbSize = sizeof token;
    if (getInfo == nullptr) {
        return KeyPlace::File;
    }
    if (getInfo(context, &token) != 0) {
        return KeyPlace::Token;
    }
    goneCode = tokenResultCode(lastError != nullptr ? lastError() : 0, kSuccess);
    return goneCode == kSuccess ? KeyPlace::File : KeyPlace::Gone;
}

}  // namespace

SigningKey::~SigningKey() {
    releaseContext(dssContext_);
    releaseContext(keyContext_);
}

int acquireSigningKey(const NOTAR_PROP& prop, const SigningOptions& options, char* status,
                      StatusDialog& dialog, SigningKey& key, bool traceSteps) {
    const auto step = [traceSteps](const char* line) {
        if (traceSteps) {
            writeTrace(line);
        }
    };

    writeTrace("Is HMAC?\r\n");
    if (prop.hmacPassword != nullptr && prop.hmacPassword[0] != '\0') {
        writeTrace("Yes.\r\n");
        key.kind_ = KeyKind::Hmac;
        key.digest_ = options.digest;
        // The password's bytes as they stand are the key: no code page, no derivation.
        auto hmac = std::make_unique<OpenSSLCryptoKeyHMAC>();
        hmac->setKey(reinterpret_cast<unsigned char*>(const_cast<char*>(prop.hmacPassword)),
                     static_cast<unsigned int>(std::strlen(prop.hmacPassword)));
        key.key_ = std::move(hmac);
        return kSuccess;
    }
    writeTrace("No.\r\n");
    takeTokenFailure();  // nothing of an earlier request's key may count for this one

    step("CryptAcquireContext.\r\n");
    key.dssContext_ = acquireDssContext();
    if (key.dssContext_ == 0) {
        return fail(kDssContextFailed);
    }

    step("Show Cert Dlg.\r\n");
    clearCurrentCertificate();
    CertContextPtr chosen;
    if (showCertificatePicker(chosen) != 1 || !chosen) {
        return fail(kNoCertificateChosen);
    }
    setCurrentCertificate(chosen.release());

    step("Validate Cert Status.\r\n");
    setCertificateStatus(status, dialog, prop.bCheckCRL != 0);

    step("CryptAcquireCertificatePrivateKey.\r\n");
    auto acquireKey = NOTAR2_CERT_FUNCTION(CryptAcquireCertificatePrivateKey);
    if (acquireKey == nullptr || acquireKey(currentCertificate(), 0, nullptr, &key.keyContext_,
                                            &key.keySpec_, nullptr) == 0) {
        key.keyContext_ = 0;
        return fail(kPrivateKeyUnavailable);
    }
    CERT_TOKEN_INFO token{};
    int32_t goneCode = kSuccess;
    const KeyPlace place = keyPlaceOf(key.keyContext_, token, goneCode);
    if (place == KeyPlace::Gone) {
        return fail(goneCode);
    }
    if (place == KeyPlace::Token) {
        const int32_t login = logInToToken(key.keyContext_, token);
        if (login != kSuccess) {
            return login;  // recorded with its message
        }
    }

    // The crypto library's provider, installed at start-up, works with any key object, so no
    // provider is made per key.
    step("WinCAPICryptoProvider.\r\n");

    step("CryptGetUserKey.\r\n");
    auto getUserKey = NOTAR2_CERT_FUNCTION(CryptGetUserKey);
    auto destroyKey = NOTAR2_CERT_FUNCTION(CryptDestroyKey);
    HCRYPTKEY handle = 0;
    if (getUserKey == nullptr || getUserKey(key.keyContext_, key.keySpec_, &handle) == 0 ||
        handle == 0) {
        return fail(kKeyHandleUnavailable);
    }
    // RSASSA-PSS is a scheme of RSA keys only.
    const bool pss = options.scheme == SignatureScheme::Pss;
    const bool ellipticCurve = options.ellipticCurveKeys && !pss;
    std::unique_ptr<XSECCryptoKey> object;
    if (place == KeyPlace::Token) {
        // The handle and the logged-in context live as long as the key object needs them.
        key.tokenKey_ = std::make_shared<TokenKeyHandle>(std::exchange(key.keyContext_, 0), handle);
        object = keyObjectOf(handle, ellipticCurve, key.tokenKey_, key.kind_);
    } else {
        object = keyObjectOf(handle, ellipticCurve, nullptr, key.kind_);
        if (destroyKey != nullptr) {
            destroyKey(handle);
        }
    }
    if (!object) {
        if (pss) {
            recordError(kKeyHandleUnavailable, "RSASSA-PSS needs a certificate with an RSA key.");
            return kKeyHandleUnavailable;
        }
        return fail(kKeyHandleUnavailable);
    }

    step("WinCAPICryptoKeyRSA.\r\n");
    key.key_ = std::move(object);
    key.digest_ = options.digest;
    key.scheme_ = options.scheme;

    step("WinCAPICryptoX509.\r\n");
    key.certificateText_ = certificateText(currentCertificate());

    step("CertFreeCertificateContext.\r\n");
    clearCurrentCertificate();
    return kSuccess;
}

}  // namespace notar2
