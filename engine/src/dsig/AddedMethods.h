// Methods the library does not have and the engine adds: RSASSA-PSS signature methods and the
// SHA-3 digests.  Each handler refuses every operation its method has no use for.
#pragma once

#include <openssl/evp.h>
#include <xsec/framework/XSECAlgorithmHandler.hpp>

#include <memory>
#include <vector>

namespace notar2 {

struct AddedMethod {
    const char* uri;
    std::unique_ptr<XSECAlgorithmHandler> handler;
};

// http://www.w3.org/2007/05/xmldsig-more#shaN-rsa-MGF1 for SHA-1, SHA-2 and SHA-3: MGF1 with
// the method's digest, a salt as long as the digest, the trailer 0xBC.
std::vector<AddedMethod> rsaPssMethods();

// The SHA-3 DigestMethods (http://www.w3.org/2007/05/xmldsig-more#sha3-N).
std::vector<AddedMethod> sha3DigestMethods();

// A handler whose every operation is refused; the added handlers replace what they do.
class AddedMethodHandler : public XSECAlgorithmHandler {
  public:
    bool encryptToSafeBuffer(TXFMChain*, XENCEncryptionMethod*, const XSECCryptoKey*,
                             xercesc::DOMDocument*, safeBuffer&) const override;
    unsigned int decryptToSafeBuffer(TXFMChain*, XENCEncryptionMethod*, const XSECCryptoKey*,
                                     xercesc::DOMDocument*, safeBuffer&) const override;
    bool appendDecryptCipherTXFM(TXFMChain*, XENCEncryptionMethod*, const XSECCryptoKey*,
                                 xercesc::DOMDocument*) const override;
    unsigned int signToSafeBuffer(TXFMChain*, const XMLCh*, const XSECCryptoKey*, unsigned int,
                                  safeBuffer&) const override;
    bool verifyBase64Signature(TXFMChain*, const XMLCh*, const char*, unsigned int,
                               const XSECCryptoKey*) const override;
    bool appendSignatureHashTxfm(TXFMChain*, const XMLCh*, const XSECCryptoKey*) const override;
    bool appendHashTxfm(TXFMChain*, const XMLCh*) const override;
    XSECCryptoKey* createKeyForURI(const XMLCh*, const unsigned char*, unsigned int) const override;

  protected:
    [[noreturn]] static void refuse(const char* what);
};

}  // namespace notar2
