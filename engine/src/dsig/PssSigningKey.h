// A key object that makes RSASSA-PSS values itself, such as a key that stays on its token.
// The RSASSA-PSS methods sign with it; other RSA key objects sign with their numbers.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <vector>

namespace notar2 {

class PssSigningKey {
  public:
    // The RSASSA-PSS value over `digest`, made with `method` (MGF1 with the same digest, a salt
    // as long as the digest).  Throws XSECCryptoException when it cannot be made.
    virtual std::vector<unsigned char> signPss(const EVP_MD* method, const unsigned char* digest,
                                               std::size_t digestLength) const = 0;

  protected:
    PssSigningKey() = default;
    PssSigningKey(const PssSigningKey&) = default;
    PssSigningKey& operator=(const PssSigningKey&) = default;
    ~PssSigningKey() = default;
};

}  // namespace notar2
