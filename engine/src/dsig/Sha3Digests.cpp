/*
 * Supplies the SHA-3 digest methods from 224 to 512 bits: a table pairs each algorithm URI with an
 * OpenSSL digest function, and one handler class serves every row by appending a transform with
 * that digest to the chain it is given.
 */
#include <memory>
#include <vector>

#include "dsig/AddedMethods.h"
#include "dsig/DigestTransform.h"

namespace notar2 {
namespace {

class Sha3DigestHandler final : public AddedMethodHandler {
  public:
    explicit Sha3DigestHandler(const EVP_MD* (*digest)()) : digest_(digest) {}

    bool appendHashTxfm(TXFMChain* input, const XMLCh*) const override {
        appendDigestTransform(*input, digest_());
        return true;
    }
    // The copy carries the same function pointer, the handler's only state, and so digests the
    // same way.
    XSECAlgorithmHandler* clone() const override { return new Sha3DigestHandler(*this); }

  private:
    const EVP_MD* (*digest_)();
};

}  // namespace

std::vector<AddedMethod> sha3DigestMethods() {
    static constexpr struct {
        const char* uri;
        const EVP_MD* (*digest)();
    } kDigests[] = {
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-224", EVP_sha3_224},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-256", EVP_sha3_256},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-384", EVP_sha3_384},
        {"http://www.w3.org/2007/05/xmldsig-more#sha3-512", EVP_sha3_512},
    };
    std::vector<AddedMethod> methods;
    for (const auto& digest : kDigests) {
        methods.push_back({digest.uri, std::make_unique<Sha3DigestHandler>(digest.digest)});
    }
    return methods;
}

}  // namespace notar2
