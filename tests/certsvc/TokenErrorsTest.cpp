// What a token's refusal means to the caller: the module's return values as the engine sees
// them.  SoftHSM never locks a PIN, so the locked case is checked here at the mapping.
#include <gtest/gtest.h>

#include "notar2/certsvc.h"
#include "tokens/TokenSigner.h"

namespace notar2::certsvc {
namespace {

TEST(TokenErrorsTest, ModuleResultsMapToTheCallersCodes) {
    const struct {
        CK_RV rv;
        uint32_t login;
        uint32_t sign;
    } kCases[] = {
        {CKR_OK, 0, 0},
        {CKR_USER_ALREADY_LOGGED_IN, 0, NTE_BAD_KEYSET},
        {CKR_PIN_INCORRECT, SCARD_W_WRONG_CHV, NTE_BAD_KEYSET},
        {CKR_PIN_LEN_RANGE, SCARD_W_WRONG_CHV, NTE_BAD_KEYSET},
        {CKR_PIN_LOCKED, SCARD_W_CHV_BLOCKED, NTE_BAD_KEYSET},
        {CKR_FUNCTION_CANCELED, SCARD_W_CANCELLED_BY_USER, SCARD_W_CANCELLED_BY_USER},
        {CKR_TOKEN_NOT_PRESENT, SCARD_W_REMOVED_CARD, SCARD_W_REMOVED_CARD},
        {CKR_DEVICE_REMOVED, SCARD_W_REMOVED_CARD, SCARD_W_REMOVED_CARD},
        {CKR_SLOT_ID_INVALID, SCARD_W_REMOVED_CARD, SCARD_W_REMOVED_CARD},
        {CKR_SESSION_HANDLE_INVALID, SCARD_W_REMOVED_CARD, SCARD_W_REMOVED_CARD},
        {CKR_USER_NOT_LOGGED_IN, NTE_BAD_KEYSET, NTE_BAD_KEY_STATE},
        {CKR_KEY_FUNCTION_NOT_PERMITTED, NTE_BAD_KEYSET, NTE_PERM},
        {CKR_MECHANISM_INVALID, NTE_BAD_KEYSET, NTE_PERM},
        {CKR_GENERAL_ERROR, NTE_BAD_KEYSET, NTE_BAD_KEYSET},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rv);
        EXPECT_EQ(loginError(c.rv), c.login);
        EXPECT_EQ(signError(c.rv), c.sign);
    }
}

}  // namespace
}  // namespace notar2::certsvc
