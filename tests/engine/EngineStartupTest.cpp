// What loading the engine maps: Xalan only comes with the XPath module, which a local
// signature and its verification never ask for.
#include <gtest/gtest.h>

#include <string>

#include "EngineLibrary.h"
#include "MappedFiles.h"
#include "ScratchDir.h"

namespace notar2::test {
namespace {

TEST(EngineStartupTest, SigningAndVerifyingMapNoXalan) {
    ScratchDir scratch;
    const std::string document =
        scratch.write("order.xml", "<order><item>paper</item></order>").string();
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete()) << engine.loadError();

    NOTAR_PROP signing = makeRequest(document.c_str(), SIG_TYPE_ENVELOPED, "X;");
    signing.hmacPassword = "secret";
    const EngineResult signature = engine.sign(signing);
    ASSERT_EQ(signature.error(), 1) << engine.errorMessage();
    const std::string signedDocument =
        scratch.write("signed.xml", signature.xml() != nullptr ? signature.xml() : "").string();

    NOTAR_PROP verifying = makeRequest(signedDocument.c_str(), 0);
    verifying.hmacPassword = "secret";
    const EngineResult verdict = engine.verify(verifying);
    ASSERT_EQ(verdict.error(), 1) << engine.errorMessage();

    EXPECT_FALSE(isMapped("libxalan-c.so"));
    EXPECT_FALSE(isMapped("libxalanMsg.so"));
    EXPECT_FALSE(isMapped("libnotar2xpath.so"));
}

}  // namespace
}  // namespace notar2::test
