/*
 * Copies DER certificates into a new in-memory store that the caller owns.
 */
#include "certs/MemoryStore.h"

namespace notar2 {

CertStorePtr memoryStoreOf(const std::vector<std::string>& ders) {
    auto open = NOTAR2_CERT_FUNCTION(CertOpenStore);
    auto add = NOTAR2_CERT_FUNCTION(CertAddEncodedCertificateToStore);
    if (ders.empty() || open == nullptr || add == nullptr) {
        return nullptr;
    }
    constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    CertStorePtr store(open(CERT_STORE_PROV_MEMORY, kEncoding, 0, 0, nullptr));
    for (const std::string& der : ders) {
        if (store) {
            // The result is not looked at: a certificate the store refuses is left out, and the
            // rest are still added.
            add(store.get(), kEncoding, reinterpret_cast<const unsigned char*>(der.data()),
                static_cast<uint32_t>(der.size()), CERT_STORE_ADD_ALWAYS, nullptr);
        }
    }
    return store;
}

}  // namespace notar2
