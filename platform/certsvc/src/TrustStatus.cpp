/*
 * Folds the many verification errors of OpenSSL into the few CERT_TRUST_* bits through one switch
 * that keeps no state. Errors that mean the same to a caller share a bit, so the exact OpenSSL
 * error cannot be recovered from the result.
 */
#include "TrustStatus.h"

#include <openssl/x509_vfy.h>

#include "notar2/certsvc.h"

namespace notar2::certsvc {

uint32_t trustBitForVerifyError(int error) {
    switch (error) {
        case X509_V_OK:
            return CERT_TRUST_NO_ERROR;

        // An unreadable date field is grouped with a date out of range, since either way the
        // validity period is not shown to hold.
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return CERT_TRUST_IS_NOT_TIME_VALID;

        case X509_V_ERR_CERT_REVOKED:
            return CERT_TRUST_IS_REVOKED;

        // A signature that cannot be checked, for instance because the issuer's public key does
        // not decode, counts the same as one that is wrong.
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
            return CERT_TRUST_IS_NOT_SIGNATURE_VALID;

        // An issuer whose key usage forbids signing certificates lands here; its counterpart for
        // signing revocation lists falls under unknown revocation status below.
        case X509_V_ERR_INVALID_PURPOSE:
        case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
            return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;

        // Here the chain has an end but that end is not accepted as an anchor, unlike the partial
        // chain below, where an issuer was not found.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_CERT_REJECTED:
            return CERT_TRUST_IS_UNTRUSTED_ROOT;

        // A revocation list that is missing, out of date or not trustworthy leaves the
        // revocation status unknown; it says nothing against the certificate itself.
        case X509_V_ERR_UNABLE_TO_GET_CRL:
        case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
        case X509_V_ERR_CRL_NOT_YET_VALID:
        case X509_V_ERR_CRL_HAS_EXPIRED:
        case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
        case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
        case X509_V_ERR_CRL_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
        case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
        case X509_V_ERR_DIFFERENT_CRL_SCOPE:
        case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
        case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
            return CERT_TRUST_REVOCATION_STATUS_UNKNOWN;

        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        // Despite its name this belongs with the missing issuers: OpenSSL reports it when the
        // chain holds a single certificate that is not self-signed.
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return CERT_TRUST_IS_PARTIAL_CHAIN;

        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
            return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;

        case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        case X509_V_ERR_INVALID_EXTENSION:
        case X509_V_ERR_INVALID_NON_CA:
            return CERT_TRUST_INVALID_EXTENSION;

        case X509_V_ERR_PERMITTED_VIOLATION:
        case X509_V_ERR_EXCLUDED_VIOLATION:
        case X509_V_ERR_SUBTREE_MINMAX:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
        case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
        case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
            return CERT_TRUST_INVALID_NAME_CONSTRAINTS;

        // Any code not listed above, including one that a newer OpenSSL adds, still comes out as
        // an error and not as CERT_TRUST_NO_ERROR.
        default:
            return CERT_TRUST_OTHER_ERROR;
    }
}

}  // namespace notar2::certsvc
