/*
 * Turns what a PKCS#11 module reports into plain records of tokens and certificates. Slots are
 * listed first, then each token gets a short-lived session in which its certificates are read and
 * matched to key objects by CKA_ID. No login is made, so the result holds only what a token shows
 * openly. The functions that take a module call it directly and may block; the two at the end
 * fetch the process's module themselves and run the same listing under the time limit.
 */
#include "tokens/TokenListing.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "tokens/TimeLimit.h"
#include "tokens/TokenSession.h"

namespace notar2::certsvc {
namespace {

// Cuts `text` to fit and always terminates it: "abcdef" into a char[4] becomes "abc". The strcmp
// calls below rely on that terminator.
template <std::size_t N>
void copyText(char (&target)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Carries over just the flags in the table; other PKCS#11 flags are dropped.
uint32_t tokenFlags(CK_FLAGS flags) {
    static constexpr std::pair<CK_FLAGS, uint32_t> kFlags[] = {
        {CKF_PROTECTED_AUTHENTICATION_PATH, CERT_TOKEN_PROTECTED_AUTH_PATH},
        {CKF_LOGIN_REQUIRED, CERT_TOKEN_LOGIN_REQUIRED},
        {CKF_USER_PIN_COUNT_LOW, CERT_TOKEN_PIN_COUNT_LOW},
        {CKF_USER_PIN_FINAL_TRY, CERT_TOKEN_PIN_FINAL_TRY},
        {CKF_USER_PIN_LOCKED, CERT_TOKEN_PIN_LOCKED},
    };
    uint32_t result = 0;
    for (const auto& [pkcs11, ours] : kFlags) {
        if ((flags & pkcs11) != 0) {
            result |= ours;
        }
    }
    return result;
}

CERT_TOKEN_INFO describe(const Pkcs11Module& module, const CK_SLOT_INFO& slot,
                         const CK_TOKEN_INFO& token) {
    // Zeroed first, because copyText leaves the bytes after the terminator as they are.
    CERT_TOKEN_INFO info{};
    info.cbSize = sizeof info;
    copyText(info.label, paddedText(token.label));
    copyText(info.serialNumber, paddedText(token.serialNumber));
    copyText(info.manufacturer, paddedText(token.manufacturerID));
    copyText(info.model, paddedText(token.model));
    copyText(info.slotDescription, paddedText(slot.slotDescription));
    copyText(info.modulePath, module.path());
    info.flags = tokenFlags(token.flags);
    return info;
}

// Slot, flags and reader are left out on purpose, since they can change while the token stays the
// same. Both sides should come from describe(), so that a text too long for its field is cut alike
// in both.
bool sameToken(const CERT_TOKEN_INFO& a, const CERT_TOKEN_INFO& b) {
    return std::strcmp(a.label, b.label) == 0 && std::strcmp(a.serialNumber, b.serialNumber) == 0;
}

// The CKA_IDs of every key object of the session's token that is visible without login.
std::set<Bytes> keyIds(const TokenSession& session) {
    std::set<Bytes> ids;
    // Public keys count too: a token usually hides its private keys until login, and the public
    // key with the same CKA_ID then is the only sign of the pair.
    for (CK_OBJECT_CLASS keyClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
        for (const CK_OBJECT_HANDLE key : session.find({{CKA_CLASS, &keyClass, sizeof keyClass}})) {
            if (std::optional<Bytes> id = session.attribute(key, CKA_ID)) {
                ids.insert(std::move(*id));
            }
        }
    }
    return ids;
}

// Appends to `certificates`; a token whose session does not open adds nothing and does not stop
// the listing of the others.
void addCertificates(const TokenSlot& slot, const Pkcs11Module& module,
                     std::vector<TokenCertificate>& certificates) {
    const TokenSession session(module.functions(), slot.slot);
    if (!session.isOpen()) {
        return;
    }
    const std::set<Bytes> withKey = keyIds(session);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE certType = CKC_X_509;
    for (const CK_OBJECT_HANDLE cert :
         session.find({{CKA_CLASS, &certClass, sizeof certClass},
                       {CKA_CERTIFICATE_TYPE, &certType, sizeof certType}})) {
        std::optional<Bytes> der = session.attribute(cert, CKA_VALUE);
        // Without the encoded certificate there is nothing to list, so the object is skipped.
        if (!der || der->empty()) {
            continue;
        }
        auto object = std::make_shared<TokenObject>();
        object->token = slot.info;
        object->id = session.attribute(cert, CKA_ID).value_or(Bytes{});
        object->hasKey = withKey.count(object->id) != 0;
        certificates.push_back({std::move(object), std::move(*der)});
    }
}

}  // namespace

std::vector<TokenSlot> listTokens(const Pkcs11Module& module) {
    CK_FUNCTION_LIST* f = module.functions();
    std::vector<CK_SLOT_ID> slots;
    CK_ULONG count = 0;
    // The count may grow between the two calls when a reader is plugged in.
    CK_RV rv = CKR_BUFFER_TOO_SMALL;
    // Each attempt asks for the count and then for the slots. If the count was 1 and a second
    // token appears before the second call, that call returns CKR_BUFFER_TOO_SMALL and the loop
    // asks again, at most three times in all.
    for (int attempt = 0; attempt < 3 && rv == CKR_BUFFER_TOO_SMALL; ++attempt) {
        if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) {
            return {};
        }
        slots.resize(count);
        rv = f->C_GetSlotList(CK_TRUE, slots.data(), &count);
    }
    if (rv != CKR_OK) {
        return {};
    }
    // The last call stores the number of slots it really wrote, which is smaller than the buffer
    // if a token was pulled out in between.
    slots.resize(count);

    std::vector<TokenSlot> tokens;
    for (const CK_SLOT_ID slot : slots) {
        CK_SLOT_INFO slotInfo{};
        CK_TOKEN_INFO tokenInfo{};
        if (f->C_GetSlotInfo(slot, &slotInfo) != CKR_OK ||
            f->C_GetTokenInfo(slot, &tokenInfo) != CKR_OK) {
            continue;  // pulled out meanwhile
        }
        if ((tokenInfo.flags & CKF_TOKEN_INITIALIZED) == 0) {
            continue;  // blank: holds nothing yet
        }
        tokens.push_back({slot, describe(module, slotInfo, tokenInfo)});
    }
    return tokens;
}

// Lists all tokens again at each call, so the slot number and flags returned are current; the
// first match wins.
std::optional<TokenSlot> findToken(const Pkcs11Module& module, const CERT_TOKEN_INFO& token) {
    for (const TokenSlot& slot : listTokens(module)) {
        if (sameToken(slot.info, token)) {
            return slot;
        }
    }
    return std::nullopt;
}

std::vector<TokenCertificate> listCertificates(const Pkcs11Module& module) {
    std::vector<TokenCertificate> certificates;
    for (const TokenSlot& slot : listTokens(module)) {
        addCertificates(slot, module, certificates);
    }
    // Gives an order that does not depend on slot numbers: serial "A1" with id 02 comes before
    // serial "B1" with id 01. Certificates equal in both keep the order in which the module listed
    // them.
    std::stable_sort(certificates.begin(), certificates.end(),
                     [](const TokenCertificate& a, const TokenCertificate& b) {
                         const int bySerial = std::strcmp(a.object->token.serialNumber,
                                                          b.object->token.serialNumber);
                         return bySerial != 0 ? bySerial < 0 : a.object->id < b.object->id;
                     });
    return certificates;
}

std::vector<TokenSlot> currentTokens() {
    // The module is fetched inside the timed work because the first tokenModule() call loads it
    // and may hang as well. The lambda captures nothing and returns by value, so a thread left
    // behind holds no reference to this frame. Running out of time looks the same to the caller as
    // having no tokens.
    return runWithTimeLimit<std::vector<TokenSlot>>([] {
               const Pkcs11Module* module = tokenModule();
               return module != nullptr ? listTokens(*module) : std::vector<TokenSlot>{};
           })
        .value_or(std::vector<TokenSlot>{});
}

std::vector<TokenCertificate> currentTokenCertificates() {
    return runWithTimeLimit<std::vector<TokenCertificate>>([] {
               const Pkcs11Module* module = tokenModule();
               return module != nullptr ? listCertificates(*module)
                                        : std::vector<TokenCertificate>{};
           })
        .value_or(std::vector<TokenCertificate>{});
}

}  // namespace notar2::certsvc
