// What the signing tests share: a test PKI installed in a scratch store with one signing
// certificate chosen through the non-interactive picker, an HMAC password, the engine loaded
// by file name, and the independent verifiers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "ScratchDir.h"
#include "Verifiers.h"
#include "pki/TestPki.h"

namespace notar2::test {

// The password's bytes as they stand are the key: not ASCII only.
inline constexpr const char* kPassword = "s3cr\xC3\xA9t";

enum class Verifier {
    Xmlsec,               // xmlsec1, as produced
    XmlsecRenamedObject,  // xmlsec1 with Object renamed ds:Object: no reference covers its name
    Dsig,                 // the second verifier: a reference covers an Object element itself;
                          // without it, xmlsec1 with the Objects moved out of the signature
    Pss,                  // pss_verify.py, with the signer's certificate (signer.pem)
};

class SigningTest : public ::testing::Test {
  protected:
    void SetUp() override;

    NOTAR_PROP request(const char* fileNames, int type, const char* nodePaths, bool hmac) const;

    // Runs the verifier on `xml` (written to `fileName` in the scratch folder) with the key
    // options of the key kind and an Id attribute declared for each of `idElements`.
    ProgramRun verify(const std::string& xml, Verifier verifier, bool hmac,
                      const std::vector<std::string>& idElements,
                      const std::string& fileName = "signed.xml");

    // Verifies `xml` with the engine's own verifySignature: valid, with the status the key
    // kind gives (certificate checks in the first two positions).
    void expectEngineVerifies(const std::string& xml, bool hmac);

    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy hierarchy_;
    TestCertificate signer_;
    EngineLibrary engine_;

  private:
    bool secondVerifierSkipNoted_ = false;
};

// Copies of `text` with the first occurrence of `from` replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// The URI attributes of the signature's references, in order.
std::vector<std::string> referenceUris(const std::string& xml);

// A gtest case name made of a description.
std::string caseName(const char* description);

}  // namespace notar2::test
