/*
 * Answers the operations of an algorithm handler with an exception that names the operation. A
 * derived handler overrides those its method supports and inherits the refusals for the rest, so a
 * document that uses a method for the wrong purpose stops with a reason. The operations share no
 * state and leave their arguments untouched.
 */
#include <xsec/framework/XSECException.hpp>

#include <string>

#include "dsig/AddedMethods.h"

namespace notar2 {

// Passing "Signing" gives "Signing is not an operation of this method." It always throws and is
// declared noreturn, which is why the callers below need no return statement.
void AddedMethodHandler::refuse(const char* what) {
    const std::string message = std::string(what) + " is not an operation of this method.";
    throw XSECException(XSECException::AlgorithmMapperError, message.c_str());
}

bool AddedMethodHandler::encryptToSafeBuffer(TXFMChain*, XENCEncryptionMethod*,
                                             const XSECCryptoKey*, xercesc::DOMDocument*,
                                             safeBuffer&) const {
    refuse("Encryption");
}

unsigned int AddedMethodHandler::decryptToSafeBuffer(TXFMChain*, XENCEncryptionMethod*,
                                                     const XSECCryptoKey*, xercesc::DOMDocument*,
                                                     safeBuffer&) const {
    refuse("Decryption");
}

bool AddedMethodHandler::appendDecryptCipherTXFM(TXFMChain*, XENCEncryptionMethod*,
                                                 const XSECCryptoKey*,
                                                 xercesc::DOMDocument*) const {
    refuse("Decryption");
}

unsigned int AddedMethodHandler::signToSafeBuffer(TXFMChain*, const XMLCh*, const XSECCryptoKey*,
                                                  unsigned int, safeBuffer&) const {
    refuse("Signing");
}

// A refusal is thrown, not returned as false, since false would read as a signature that was
// checked and did not match.
bool AddedMethodHandler::verifyBase64Signature(TXFMChain*, const XMLCh*, const char*, unsigned int,
                                               const XSECCryptoKey*) const {
    refuse("Verifying a signature");
}

bool AddedMethodHandler::appendSignatureHashTxfm(TXFMChain*, const XMLCh*,
                                                 const XSECCryptoKey*) const {
    refuse("A signature digest");
}

bool AddedMethodHandler::appendHashTxfm(TXFMChain*, const XMLCh*) const {
    refuse("A reference digest");
}

XSECCryptoKey* AddedMethodHandler::createKeyForURI(const XMLCh*, const unsigned char*,
                                                   unsigned int) const {
    refuse("Making a key");
}

}  // namespace notar2
