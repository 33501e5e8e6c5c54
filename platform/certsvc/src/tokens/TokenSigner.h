// A private key on a token, used through a session of its own: log in, sign, log out.  The
// token is found again by label and serial number each time a session is opened, and the key
// by CKA_ID, so a token moved to another reader still works and a removed one is reported.
#pragma once

#include <memory>
#include <mutex>

#include "tokens/TokenListing.h"
#include "tokens/TokenSession.h"

namespace notar2::certsvc {

class TokenSigner {
  public:
    explicit TokenSigner(std::shared_ptr<const TokenObject> object);
    ~TokenSigner();
    TokenSigner(const TokenSigner&) = delete;
    TokenSigner& operator=(const TokenSigner&) = delete;

    const TokenObject& object() const { return *object_; }

    // The functions below return 0 or the error code for the caller's last error.

    // Logs in with `pin` (NUL-terminated; null: the reader's PIN pad).
    uint32_t login(const char* pin);
    // Signs `input` with `mechanism` (CKM_RSA_PKCS, CKM_RSA_PKCS_PSS with its parameters,
    // CKM_ECDSA) and the key of the object's CKA_ID.  The session must be logged in unless the
    // token needs no login.
    uint32_t sign(const CK_MECHANISM& mechanism, const Bytes& input, Bytes& signature);
    // The token as it is now, flags included (without CERT_TOKEN_HAS_KEY).
    uint32_t currentInfo(CERT_TOKEN_INFO& info) const;
    // Logs out and closes the session; a later call opens a new one.
    void close();

  private:
    uint32_t openSession();

    std::shared_ptr<const TokenObject> object_;
    mutable std::mutex mutex_;
    std::unique_ptr<TokenSession> session_;
};

// What a failed PKCS#11 call means to the caller, for the calls a signer makes.
uint32_t loginError(CK_RV rv);
uint32_t signError(CK_RV rv);

}  // namespace notar2::certsvc
