// What the module shows without login: the tokens present, their certificates, and which
// certificates have a key object beside them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Encoding.h"
#include "notar2/certsvc.h"
#include "tokens/Pkcs11Module.h"

namespace notar2::certsvc {

// An object on a token, named so that it can be found again later: slot numbers change
// (the proxy renumbers them), the token's label and serial number and the object's CKA_ID
// do not.
struct TokenObject {
    CERT_TOKEN_INFO token;  // as listed; flags without CERT_TOKEN_HAS_KEY
    Bytes id;               // CKA_ID
    bool hasKey = false;    // a private or public key object with the same CKA_ID
};

struct TokenCertificate {
    std::shared_ptr<const TokenObject> object;
    Bytes der;
};

struct TokenSlot {
    CK_SLOT_ID slot;
    CERT_TOKEN_INFO info;
};

// Every slot with an initialised token present.
std::vector<TokenSlot> listTokens(const Pkcs11Module& module);
// The slot that holds the token with this label and serial number now, with its current
// flags; nothing when it is gone.
std::optional<TokenSlot> findToken(const Pkcs11Module& module, const CERT_TOKEN_INFO& token);
// The X.509 certificates of every token, by token serial number and then CKA_ID.
std::vector<TokenCertificate> listCertificates(const Pkcs11Module& module);

// The same with the process's module, loaded on first use, under the time limit; empty
// without a usable module.
std::vector<TokenSlot> currentTokens();
std::vector<TokenCertificate> currentTokenCertificates();

}  // namespace notar2::certsvc
