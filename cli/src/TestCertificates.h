// A throw-away PKI for trying the toolkit out: a self-signed root CA and a signing
// certificate it issued.  It vouches for nobody: the root's key is not kept, and whoever
// can read the store holds the signer's key.
#pragma once

#include <cstddef>
#include <string>

#include "StoreHandles.h"

namespace notar2::cli {

// The kind of key of both certificates: RSA of 2048 bits, or elliptic-curve on P-256.
enum class TestKeyType { Rsa, EllipticCurve };

struct TestCertificates {
    X509Ptr root;    // "NAME Test Root CA"
    X509Ptr signer;  // "NAME Test Signer", issued by the root
    EvpPkeyPtr signerKey;
};

// The longest NAME that keeps the root's common name within its 64 characters.
inline constexpr std::size_t kMaxTestNameLength = 64 - sizeof " Test Root CA" + 1;

// Throws std::runtime_error when OpenSSL fails, e.g. for a NAME that is not UTF-8.
TestCertificates makeTestCertificates(const std::string& name,
                                      TestKeyType keyType = TestKeyType::Rsa);

}  // namespace notar2::cli
