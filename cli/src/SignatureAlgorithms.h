// The algorithms a signature document names, read by the tool itself so that it can report
// what the engine verified: the signature method and the digest method of each reference.
#pragma once

#include <notar2/DocumentScan.h>

#include <optional>
#include <string>
#include <vector>

namespace notar2::cli {

struct SignatureAlgorithms {
    std::string signatureMethod;             // the Algorithm URI; empty when none is given
    std::vector<std::string> digestMethods;  // one Algorithm URI per reference, in order
};

// The algorithms of the first ds:Signature of the document at `path`, as its ds:SignedInfo
// names them.  Nothing when the file is not a regular file or cannot be read, is not
// well-formed up to the end of that ds:SignedInfo, or holds no signature.  The document is read as
// a stream, and only as far as it must be: external entities and DTDs are never fetched.
std::optional<SignatureAlgorithms> readSignatureAlgorithms(const std::string& path);

// The same read beside other handlers (scanDocument with several): follows the elements down
// to the first signature's ds:SignedInfo and notes the algorithms of its children; done when
// that ds:SignedInfo, or the signature without one, ends.
class SignatureAlgorithmsHandler final : public ScanHandler {
  public:
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh*,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override;
    bool done() const override { return done_; }
    // What the scan found: nothing unless it read to the end of that ds:SignedInfo.
    std::optional<SignatureAlgorithms> result() const;

  private:
    long depth_ = 0;
    long signatureDepth_ = 0;  // 0 until the first signature starts
    bool inSignedInfo_ = false;
    bool inReference_ = false;
    bool complete_ = false;
    bool done_ = false;
    SignatureAlgorithms found_;
};

// The short name of an algorithm URI of the XML-Signature and XML-Encryption namespaces,
// its fragment ("rsa-sha256", "sha256"); any other URI as it stands.
std::string shortAlgorithmName(const std::string& uri);

// True for algorithms built on SHA-1 or MD5, whose collisions can be made.
bool isWeakAlgorithm(const std::string& shortName);

}  // namespace notar2::cli
