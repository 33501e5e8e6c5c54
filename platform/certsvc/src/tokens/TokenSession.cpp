/*
 * Wraps one PKCS#11 session so that opening, login state and closing follow the object's lifetime.
 * The constructor opens the session and keeps the result, which has to be checked before the other
 * methods are used. Searches hand out object handles, and the attribute readers take those handles
 * within the same session.
 */
#include "tokens/TokenSession.h"

namespace notar2::certsvc {

// C_OpenSession writes session_ while openResult_ is being initialised, so session_ must stay
// declared before openResult_; otherwise its default initialiser would overwrite the new handle.
TokenSession::TokenSession(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot)
    : functions_(functions),
      slot_(slot),
      openResult_(functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session_)) {
}

TokenSession::~TokenSession() {
    if (!isOpen()) {
        return;
    }
    // PKCS#11 shares the login among all sessions the process has with a token, so logging out
    // here would also end a login made through another session.
    if (loggedInHere_) {
        functions_->C_Logout(session_);
    }
    functions_->C_CloseSession(session_);
}

CK_RV TokenSession::login(const char* pin) {
    auto* text = reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin));
    const CK_ULONG length = pin != nullptr ? std::char_traits<char>::length(pin) : 0;
    const CK_RV rv = functions_->C_Login(session_, CKU_USER, text, length);
    // CKR_USER_ALREADY_LOGGED_IN does not set the mark, because that login belongs to another
    // session.
    if (rv == CKR_OK) {
        loggedInHere_ = true;
    }
    return rv;
}

bool TokenSession::isLoggedIn() const {
    CK_SESSION_INFO info{};
    if (functions_->C_GetSessionInfo(session_, &info) != CKR_OK) {
        return false;
    }
    if (info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS) {
        return true;
    }
    CK_TOKEN_INFO token{};
    return functions_->C_GetTokenInfo(slot_, &token) == CKR_OK &&
           (token.flags & CKF_LOGIN_REQUIRED) == 0;
}

std::vector<CK_OBJECT_HANDLE> TokenSession::find(std::vector<CK_ATTRIBUTE> attributes) const {
    std::vector<CK_OBJECT_HANDLE> found;
    if (functions_->C_FindObjectsInit(session_, attributes.data(), attributes.size()) != CKR_OK) {
        return found;
    }
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG count = 0;
    // Fetches up to 32 handles a time until a call yields none: 70 matches arrive as 32, 32, 6 and
    // 0.
    while (functions_->C_FindObjects(session_, batch, 32, &count) == CKR_OK && count > 0) {
        found.insert(found.end(), batch, batch + count);
    }
    // A session allows one search at a time, so this must run before the next find().
    functions_->C_FindObjectsFinal(session_);
    return found;
}

std::optional<Bytes> TokenSession::attribute(CK_OBJECT_HANDLE object,
                                             CK_ATTRIBUTE_TYPE type) const {
    // A null buffer makes the first call report only the length; the second call fills a buffer of
    // that size.
    CK_ATTRIBUTE query{type, nullptr, 0};
    if (functions_->C_GetAttributeValue(session_, object, &query, 1) != CKR_OK ||
        query.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        return std::nullopt;
    }
    Bytes value(query.ulValueLen);
    query.pValue = value.data();
    if (functions_->C_GetAttributeValue(session_, object, &query, 1) != CKR_OK) {
        return std::nullopt;
    }
    value.resize(query.ulValueLen);
    return value;
}

std::optional<bool> TokenSession::flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
    const std::optional<Bytes> value = attribute(object, type);
    // A value of any other size is not a CK_BBOOL and is treated as absent.
    if (!value || value->size() != sizeof(CK_BBOOL)) {
        return std::nullopt;
    }
    return (*value)[0] != CK_FALSE;
}

}  // namespace notar2::certsvc
