// A session with one token, closed when it goes away, after logging out if it logged in.
#pragma once

#include <optional>
#include <vector>

#include "Encoding.h"
#include "tokens/Pkcs11.h"

namespace notar2::certsvc {

class TokenSession {
  public:
    // A read-only session; check openResult() before use.
    TokenSession(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot);
    ~TokenSession();
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    CK_RV openResult() const { return openResult_; }
    bool isOpen() const { return openResult_ == CKR_OK; }
    CK_FUNCTION_LIST* functions() const { return functions_; }
    CK_SESSION_HANDLE handle() const { return session_; }
    CK_SLOT_ID slot() const { return slot_; }

    // Logs the user in with `pin` (NUL-terminated), or through the reader's own PIN pad when
    // it is null.  The PIN is passed on, never copied.
    CK_RV login(const char* pin);
    // Whether the session may use private objects now (logged in here or by another session
    // of the process, or a token that needs no login).
    bool isLoggedIn() const;

    // Every object that matches `attributes`.
    std::vector<CK_OBJECT_HANDLE> find(std::vector<CK_ATTRIBUTE> attributes) const;
    // The value of one attribute; nothing when the object has none or hides it.
    std::optional<Bytes> attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;
    // A CK_BBOOL attribute; nothing when the object has none or hides it.
    std::optional<bool> flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;

  private:
    CK_FUNCTION_LIST* functions_;
    CK_SLOT_ID slot_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
    CK_RV openResult_;
    bool loggedInHere_ = false;
};

}  // namespace notar2::certsvc
