// The tokens the module shows, and the token of a certificate listed from one.
#include "LastError.h"
#include "Objects.h"
#include "tokens/TokenListing.h"

using namespace notar2::certsvc;

extern "C" {

// Fails with E_INVALIDARG for a context that yields no object, and with CRYPT_E_NOT_FOUND for a
// certificate that carries no token record.
int CertGetTokenInfo(PCCERT_CONTEXT cert, CERT_TOKEN_INFO* info) {
    const CertObject* object = objectOf(cert);
    if (object == nullptr || info == nullptr) {
        return fail(E_INVALIDARG);
    }
    if (!object->token) {
        return fail(CRYPT_E_NOT_FOUND);
    }
    *info = object->token->token;
    // The token record leaves the key flag out because it differs per certificate, so it is added
    // to the caller's copy only.
    if (object->token->hasKey) {
        info->flags |= CERT_TOKEN_HAS_KEY;
    }
    return 1;
}

// Lists the tokens afresh at each call, so an index can mean another token once a reader changes
// between calls.
int CertEnumTokens(uint32_t index, CERT_TOKEN_INFO* info) {
    if (info == nullptr) {
        return fail(E_INVALIDARG);
    }
    const std::vector<TokenSlot> tokens = currentTokens();
    if (index >= tokens.size()) {
        return fail(CRYPT_E_NOT_FOUND);
    }
    *info = tokens[index].info;
    return 1;
}

}  // extern "C"
