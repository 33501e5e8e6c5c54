// Owning handles for what the store command opens: stores and certificates of the
// certificate services, and OpenSSL objects.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

#include <notar2/certsvc.h>

namespace notar2::cli {

// These deleters run when a handle goes out of scope and never for a null one. A deleter cannot
// report failure, so the result of closing is dropped.
struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct CertContextFreer {
    void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};
struct CrlContextFreer {
    void operator()(PCCRL_CONTEXT crl) const { CertFreeCRLContext(crl); }
};

using StorePtr = std::unique_ptr<CertStore, StoreCloser>;
using CertContextPtr = std::unique_ptr<const CERT_CONTEXT, CertContextFreer>;
using CrlContextPtr = std::unique_ptr<const CRL_CONTEXT, CrlContextFreer>;

// The freeing function is part of the type, so a handle stays as small as a raw pointer and cannot
// be paired with the wrong function at run time.
template <auto Free>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

// Frees the certificates along with the stack, so a stack that merely borrows its certificates
// must not go into an X509StackPtr.
inline void freeCertificates(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }

using BioPtr = std::unique_ptr<BIO, OpenSslFree<BIO_free_all>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslFree<PKCS12_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSslFree<X509_CRL_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), OpenSslFree<freeCertificates>>;

}  // namespace notar2::cli
