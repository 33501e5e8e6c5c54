/*
 * Parses the DER bytes of a certificate context into an OpenSSL certificate and has the
 * XML-Security wrapper encode it as text. Bytes that do not parse give an empty string, like a
 * null context.
 */
#include "certs/CertificateText.h"

#include <openssl/x509.h>
#include <xsec/enc/OpenSSL/OpenSSLCryptoX509.hpp>

#include <memory>

namespace notar2 {

std::string certificateText(PCCERT_CONTEXT cert) {
    if (cert == nullptr) {
        return {};
    }
    // d2i_X509 advances this local pointer, not the context's own.
    const unsigned char* der = cert->pbCertEncoded;
    const std::unique_ptr<X509, decltype(&X509_free)> x509(
        d2i_X509(nullptr, &der, static_cast<long>(cert->cbCertEncoded)), X509_free);
    if (!x509) {
        return {};
    }
    // The wrapper keeps a copy of its own.
    OpenSSLCryptoX509 wrapper(x509.get());
    return std::string(wrapper.getDEREncodingSB().rawCharBuffer());
}

}  // namespace notar2
