// How the crypto library's verification errors become the trust error-status bits.
#pragma once

#include <cstdint>

namespace notar2::certsvc {

// The CERT_TRUST_* bit for one verification error (X509_V_ERR_*); CERT_TRUST_OTHER_ERROR for
// an error no bit describes, CERT_TRUST_NO_ERROR for X509_V_OK.
uint32_t trustBitForVerifyError(int error);

}  // namespace notar2::certsvc
