// notar2 store with smart cards and tokens: token certificates listed in MY with their
// token's label, the tokens themselves, and what cannot be done to a certificate on a token.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SoftHsm.h"
#include "Verifiers.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

constexpr const char* kPin = "1234";

struct StoreRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string lineWith(const std::string& text, const std::string& needle) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) {
            return line;
        }
    }
    return std::string();
}

// The cells of a table row, which two or more blanks part.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < row.size()) {
        const std::size_t gap = row.find("  ", at);
        found.push_back(row.substr(at, gap == std::string::npos ? std::string::npos : gap - at));
        if (gap == std::string::npos) {
            break;
        }
        at = row.find_first_not_of(' ', gap);
    }
    return found;
}

// The last two cells of a row.
std::vector<std::string> lastTwo(const std::string& row) {
    const std::vector<std::string> all = cells(row);
    return all.size() < 2 ? all : std::vector<std::string>(all.end() - 2, all.end());
}

class StoreTokensTest : public ::testing::Test {
  protected:
    StoreRun store(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", "exec \"$0\" store \"$@\" 2>.stderr", NOTAR2_CLI});
        const ProgramRun run = runProgram(arguments);
        return {run.exitCode, run.output, scratch_.read(".stderr")};
    }

    // A token with an RSA key pair made on it and a certificate for that key, and a second
    // token that holds a certificate without any key.
    void makeTokens() {
        hsm_.initToken("Signing Card", "so-secret", kPin);
        hsm_.generateKeyPair("Signing Card", kPin, "rsa:2048", "01", "signing key");
        CertificateSpec spec = named("Token Holder");
        spec.issuer = &root_;
        spec.publicKey = hsm_.publicKey("Signing Card", "01");
        holder_ = makeCertificate(spec);
        hsm_.writeCertificate("Signing Card", kPin, "01", "holder", holder_.der());

        hsm_.initToken("Spare", "so-secret", kPin);
        other_ = makeCertificate([this] {
            CertificateSpec other = named("Someone Else");
            other.issuer = &root_;
            return other;
        }());
        hsm_.writeCertificate("Spare", kPin, "02", "someone", other_.withoutKey().der());
    }

    ScratchDir scratch_;
    SoftHsm hsm_;  // after the scratch folder, whose token setting it overrides
    TestCertificate root_ = makeCertificate([] {
        CertificateSpec spec = named("Token Test Root");
        spec.isCA = true;
        return spec;
    }());
    TestCertificate holder_;
    TestCertificate other_;
};

TEST_F(StoreTokensTest, MyListsTokenCertificatesAfterTheFilesWithTheirTokens) {
    ASSERT_EQ(store({"make-test-ca", "--name", "Files"}).exitCode, 0);
    makeTokens();

    const StoreRun listed = store({"list", "--store", "MY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::string header = lineWith(listed.out, "Issued to");
    EXPECT_EQ(lastTwo(header), (std::vector<std::string>{"Private Key", "Token"})) << listed.out;
    const std::string file = lineWith(listed.out, "Files Test Signer");
    const std::string onCard = lineWith(listed.out, "Token Holder");
    const std::string spare = lineWith(listed.out, "Someone Else");
    EXPECT_NE(onCard.find(holder_.thumbprintHex()), std::string::npos) << listed.out;
    EXPECT_EQ(lastTwo(onCard), (std::vector<std::string>{"yes", "Signing Card"})) << onCard;
    EXPECT_EQ(lastTwo(spare), (std::vector<std::string>{"no", "Spare"})) << spare;
    EXPECT_EQ(cells(file).size(), 6u) << file;  // no token: the last cell stays empty
    EXPECT_LT(listed.out.find(file), listed.out.find(onCard)) << listed.out;

    const StoreRun tokens = store({"tokens"});
    ASSERT_EQ(tokens.exitCode, 0) << tokens.err;
    EXPECT_NE(tokens.out.find(SoftHsm::kModulePath), std::string::npos) << tokens.out;
    EXPECT_NE(lineWith(tokens.out, "Signing Card"), "") << tokens.out;
    EXPECT_NE(lineWith(tokens.out, "Spare"), "") << tokens.out;

    // The token's certificate is the token's to remove, and stays.
    const StoreRun removed = store({"remove", holder_.thumbprintHex()});
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_NE(removed.err.find("token \"Signing Card\""), std::string::npos) << removed.err;
    EXPECT_NE(lineWith(store({"list", "--store", "MY"}).out, "Token Holder"), "");
}

TEST_F(StoreTokensTest, WithoutTokensTheListingIsAsBefore) {
    makeTokens();
    setenv("NOTAR2_PKCS11_MODULE", "none", 1);
    ASSERT_EQ(store({"make-test-ca", "--name", "Files"}).exitCode, 0);

    const StoreRun listed = store({"list", "--store", "MY"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(cells(lineWith(listed.out, "Issued to")).back(), "Private Key") << listed.out;
    EXPECT_EQ(lineWith(listed.out, "Token Holder"), "") << listed.out;

    const StoreRun tokens = store({"tokens"});
    ASSERT_EQ(tokens.exitCode, 0) << tokens.err;
    EXPECT_EQ(tokens.out, "Tokens are turned off (NOTAR2_PKCS11_MODULE=none)\n");
}

}  // namespace
}  // namespace notar2::test
