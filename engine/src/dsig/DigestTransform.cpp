/*
 * Adds a step to a transform chain that turns the bytes before it into their OpenSSL digest. All
 * the hashing happens when the chain hands the step its input; after that, reads only copy out the
 * stored value. The preceding transformer is therefore read to its end while the step is being
 * appended, and a digest failure surfaces there as an XSECCryptoException, not on a later read.
 */
#include "dsig/DigestTransform.h"

#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/transformers/TXFMBase.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

namespace notar2 {
namespace {

// Lets unique_ptr free the context on each way out of setInput, the throws included.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

class DigestTransformer final : public TXFMBase {
  public:
    DigestTransformer(xercesc::DOMDocument* document, const EVP_MD* digest)
        : TXFMBase(document), digest_(digest) {}

    // As the library's digest transform does, the whole input is read and digested here.
    void setInput(TXFMBase* source) override {
        input = source;
        keepComments = source->getCommentsStatus();
        const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
        if (!context || EVP_DigestInit_ex(context.get(), digest_, nullptr) != 1) {
            throw XSECCryptoException(XSECCryptoException::MDError, "The digest cannot start.");
        }
        unsigned char buffer[16 * 1024];
        // A count of 0 is the end of the input. Empty input skips the loop and still yields a
        // value, the digest of no bytes.
        while (const unsigned int count = source->readBytes(buffer, sizeof buffer)) {
            if (EVP_DigestUpdate(context.get(), buffer, count) != 1) {
                throw XSECCryptoException(XSECCryptoException::MDError, "The digest failed.");
            }
        }
        if (EVP_DigestFinal_ex(context.get(), value_, &length_) != 1) {
            throw XSECCryptoException(XSECCryptoException::MDError, "The digest failed.");
        }
        given_ = 0;
    }
    ioType getInputType() const override { return BYTE_STREAM; }
    ioType getOutputType() const override { return BYTE_STREAM; }
    nodeType getNodeType() const override { return DOM_NODE_NONE; }

    unsigned int readBytes(XMLByte* const toFill, const unsigned int maxToFill) override {
        // Hands the value out across as many reads as the caller needs: with a 32-byte digest and
        // a 20-byte buffer, reads return 20, then 12, then 0, which marks the end.
        const unsigned int count = std::min(maxToFill, length_ - given_);
        std::memcpy(toFill, value_ + given_, count);
        given_ += count;
        return count;
    }

  private:
    // Borrowed, not freed here; it has to stay valid until setInput has run.
    const EVP_MD* digest_;
    unsigned char value_[EVP_MAX_MD_SIZE] = {};
    unsigned int length_ = 0;
    unsigned int given_ = 0;
};

}  // namespace

void appendDigestTransform(TXFMChain& chain, const EVP_MD* digest) {
    // The chain owns the transformer once it took it; until then, a failure frees it here.
    auto transformer =
        std::make_unique<DigestTransformer>(chain.getLastTxfm()->getDocument(), digest);
    // Appending runs setInput, which may throw, so release() comes only after it has returned.
    chain.appendTxfm(transformer.get());
    transformer.release();
}

}  // namespace notar2
