/*
 * Signs with a token's private key through a session that is opened when first needed and kept
 * between calls, so that one login can serve several signatures. login() and sign() both go
 * through openSession(), which finds the token again by its label and serial number. A session
 * found dead is dropped, and the next call starts with a new one. PKCS#11 results are translated
 * to the caller's error codes by loginError() and signError(). One mutex guards the session across
 * login, sign and close.
 */
#include "tokens/TokenSigner.h"

namespace notar2::certsvc {
namespace {

// The token (or the reader, or the session with it) went away.
bool isRemoval(CK_RV rv) {
    switch (rv) {
        case CKR_TOKEN_NOT_PRESENT:
        case CKR_TOKEN_NOT_RECOGNIZED:
        case CKR_DEVICE_REMOVED:
        case CKR_SLOT_ID_INVALID:
        case CKR_SESSION_HANDLE_INVALID:
        case CKR_SESSION_CLOSED:
            return true;
        default:
            return false;
    }
}

}  // namespace

// An existing login counts as success, since PKCS#11 shares it among the process's sessions with
// the token. Codes without a case of their own become a removed card or, failing that,
// NTE_BAD_KEYSET.
uint32_t loginError(CK_RV rv) {
    switch (rv) {
        case CKR_OK:
        case CKR_USER_ALREADY_LOGGED_IN:
            return 0;
        case CKR_PIN_INCORRECT:
        case CKR_PIN_INVALID:
        case CKR_PIN_LEN_RANGE:
            return SCARD_W_WRONG_CHV;
        case CKR_PIN_LOCKED:
            return SCARD_W_CHV_BLOCKED;
        case CKR_FUNCTION_CANCELED:
            return SCARD_W_CANCELLED_BY_USER;
        default:
            return isRemoval(rv) ? SCARD_W_REMOVED_CARD : NTE_BAD_KEYSET;
    }
}

uint32_t signError(CK_RV rv) {
    switch (rv) {
        case CKR_OK:
            return 0;
        // Kept apart from the other failures so that the caller can tell a missing login from a
        // key that may not be used.
        case CKR_USER_NOT_LOGGED_IN:
            return NTE_BAD_KEY_STATE;
        case CKR_KEY_FUNCTION_NOT_PERMITTED:
        case CKR_KEY_TYPE_INCONSISTENT:
        case CKR_KEY_HANDLE_INVALID:
        case CKR_MECHANISM_INVALID:
        case CKR_MECHANISM_PARAM_INVALID:
            return NTE_PERM;
        case CKR_FUNCTION_CANCELED:
            return SCARD_W_CANCELLED_BY_USER;
        default:
            return isRemoval(rv) ? SCARD_W_REMOVED_CARD : NTE_BAD_KEYSET;
    }
}

TokenSigner::TokenSigner(std::shared_ptr<const TokenObject> object) : object_(std::move(object)) {}

TokenSigner::~TokenSigner() = default;

// The caller must hold mutex_. A session already kept is returned as it is, without a check that
// it still works; login() and sign() do that themselves.
uint32_t TokenSigner::openSession() {
    if (session_) {
        return 0;
    }
    const Pkcs11Module* module = tokenModule();
    const std::optional<TokenSlot> slot =
        module != nullptr ? findToken(*module, object_->token) : std::nullopt;
    if (!slot) {
        return SCARD_W_REMOVED_CARD;
    }
    // Held locally until it proves open, so session_ is either null or a session that opened.
    auto session = std::make_unique<TokenSession>(module->functions(), slot->slot);
    if (!session->isOpen()) {
        return loginError(session->openResult());
    }
    session_ = std::move(session);
    return 0;
}

uint32_t TokenSigner::login(const char* pin) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const uint32_t error = openSession()) {
        return error;
    }
    CK_RV rv = session_->login(pin);
    if (isRemoval(rv)) {
        // A token pulled and put back invalidates the old session: try once with a new one.
        session_.reset();
        if (const uint32_t error = openSession()) {
            return error;
        }
        // Not repeated again: a second removal code is reported as SCARD_W_REMOVED_CARD.
        rv = session_->login(pin);
    }
    return loginError(rv);
}

uint32_t TokenSigner::sign(const CK_MECHANISM& mechanism, const Bytes& input, Bytes& signature) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const uint32_t error = openSession()) {
        return error;
    }
    // Asked before isLoggedIn(), which answers false for a dead session too and would make a
    // removed token look like a missing login. There is no retry with a new session as in login(),
    // because the PIN is not at hand here to log it in.
    CK_SESSION_INFO state{};
    const CK_RV alive = session_->functions()->C_GetSessionInfo(session_->handle(), &state);
    if (alive != CKR_OK) {
        session_.reset();
        return signError(alive);
    }
    if (!session_->isLoggedIn()) {
        return NTE_BAD_KEY_STATE;
    }
    // The search comes after the login check because a token hides private keys until then, and an
    // empty result would be misread as a missing key.
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    Bytes id = object_->id;
    const std::vector<CK_OBJECT_HANDLE> keys =
        session_->find({{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, id.data(), id.size()}});
    if (keys.empty()) {
        // Some modules keep a session of a removed token open, showing nothing.
        const Pkcs11Module* module = tokenModule();
        if (module == nullptr || !findToken(*module, object_->token)) {
            session_.reset();
            return SCARD_W_REMOVED_CARD;
        }
        return NTE_PERM;
    }
    // Only an explicit false refuses the key. When the attribute is absent or hidden the
    // comparison is false, and C_SignInit decides.
    if (session_->flag(keys.front(), CKA_SIGN) == false) {
        return NTE_PERM;
    }

    CK_FUNCTION_LIST* f = session_->functions();
    // C_SignInit takes a pointer to non-const, so it gets a copy of the caller's mechanism.
    CK_MECHANISM how = mechanism;
    CK_RV rv = f->C_SignInit(session_->handle(), &how, keys.front());
    if (rv != CKR_OK) {
        return signError(rv);
    }
    auto* data = const_cast<CK_BYTE*>(input.data());
    CK_ULONG length = 0;
    // The null output asks for the length only and leaves the signing operation active for the
    // second call, which makes the signature.
    rv = f->C_Sign(session_->handle(), data, input.size(), nullptr, &length);
    if (rv == CKR_OK) {
        signature.resize(length);
        rv = f->C_Sign(session_->handle(), data, input.size(), signature.data(), &length);
        // The first length may be an upper bound; the second call reports the bytes actually
        // written.
        signature.resize(length);
    }
    return signError(rv);
}

// Uses neither session_ nor the mutex, so it does not wait for a signature in progress. `info` is
// left untouched on failure.
uint32_t TokenSigner::currentInfo(CERT_TOKEN_INFO& info) const {
    const Pkcs11Module* module = tokenModule();
    const std::optional<TokenSlot> slot =
        module != nullptr ? findToken(*module, object_->token) : std::nullopt;
    if (!slot) {
        return SCARD_W_REMOVED_CARD;
    }
    info = slot->info;
    return 0;
}

void TokenSigner::close() {
    // Waits for a running login or signature; the session's destructor then logs out, if it logged
    // in itself, and closes.
    const std::lock_guard<std::mutex> lock(mutex_);
    session_.reset();
}

}  // namespace notar2::certsvc
