// Validation policies read from JSON: the built-in one, and what a replacement may not get
// wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "policy/PolicyFile.h"
#include "validation/CryptographicConstraints.h"

namespace notar2 {
namespace {

using validation::judgeDigest;
using validation::judgeKey;
using validation::parseIsoTime;

// Exercises policies from reading to use: JSON text or a file becomes a policy, and judgeDigest
// and judgeKey then say whether an algorithm holds at a given time. An algorithm with an end date
// is refused after it but still accepted for earlier times, while one without any entry is never
// acceptable. Failed reads return an empty result and put the reason in the caller's error string.
TEST(PolicyFileTest, TheDefaultPolicyEndsSha1AndShortRsaKeys) {
    const auto& policy = defaultPolicy();
    EXPECT_FALSE(policy.name.empty());
    const auto now = *parseIsoTime("2026-12-18");
    EXPECT_FALSE(judgeDigest(policy, "sha1").acceptableAt(now));
    EXPECT_TRUE(judgeDigest(policy, "sha1").acceptableAt(*parseIsoTime("2009-06-01")));
    EXPECT_TRUE(judgeDigest(policy, "sha256").acceptableAt(now));
    EXPECT_FALSE(judgeDigest(policy, "md5").everAcceptable);
    EXPECT_TRUE(judgeKey(policy, "rsa", 2048).acceptableAt(now));
    EXPECT_FALSE(judgeKey(policy, "rsa", 1024).acceptableAt(now));
    EXPECT_FALSE(judgeKey(policy, "rsa", 512).everAcceptable);
    EXPECT_TRUE(judgeKey(policy, "ec", 256).acceptableAt(now));
    EXPECT_FALSE(policy.revocationRequired);
    EXPECT_EQ(policy.clockSkewSeconds, 300);
}

TEST(PolicyFileTest, AReplacementIsReadWhole) {
    std::string error;
    // A null date means no end. The policy is not merged with the default one, so sha256, absent
    // here, is never acceptable.
    const auto policy = readPolicy(R"({"name": "strict", "digests": {"sha512": null},
        "keys": {"rsa": [{"minimumBits": 3072, "until": "2040-01-01T00:00:00Z"}]},
        "revocationRequired": true, "clockSkewSeconds": 0})",
                                   error);
    // The lines below dereference the policy, so the test must stop here if reading failed.
    ASSERT_TRUE(policy) << error;
    EXPECT_EQ(policy->name, "strict");
    EXPECT_FALSE(judgeDigest(*policy, "sha256").everAcceptable);
    EXPECT_FALSE(judgeKey(*policy, "rsa", 2048).everAcceptable);
    // 4096 bits fall under the row that starts at 3072 and take its end date; 2048 bits reach no
    // row.
    EXPECT_EQ(judgeKey(*policy, "rsa", 4096).until, parseIsoTime("2040-01-01"));
    EXPECT_TRUE(policy->revocationRequired);
    EXPECT_EQ(policy->clockSkewSeconds, 0);
}

TEST(PolicyFileTest, MistakesAreRefusedWithWhatIsWrong) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {"{\n\"name\": \"x\",\n}", "line 3"},
        {"[]", "must be an object"},
        {R"({"digest": {}})", "unknown key \"digest\""},
        {R"({"digests": {"sha1": "last year"}})", "Digest \"sha1\" must be a date"},
        {R"({"digests": {"sha1": 2009}})", "must be a date"},
        {R"({"keys": {"rsa": {"minimumBits": 2048}}})", "must be a list"},
        {R"({"keys": {"rsa": [{"minimumBits": 0}]}})", "minimumBits"},
        {R"({"keys": {"rsa": [{"minimumBits": 2048, "untill": null}]}})", "unknown key \"untill\""},
        {R"({"revocationRequired": "yes"})", "true or false"},
        {R"({"clockSkewSeconds": -5})", "0 to 86400"},
        {R"({"name": 7})", "must be a string"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(readPolicy(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(PolicyFileTest, FilesAreNamedInTheirErrors) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("notar2-policy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = (folder / "policy.json").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. Opening it again below truncates the earlier content.
    std::ofstream(path) << R"({"digests": {"sha256": null}})";
    std::string error;
    EXPECT_TRUE(loadPolicyFile(path, error)) << error;
    std::ofstream(path) << "{";
    EXPECT_FALSE(loadPolicyFile(path, error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_FALSE(loadPolicyFile((folder / "absent.json").string(), error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos);
    // 2 << 20 is 2097152 bytes, twice the limit.
    std::ofstream(path) << std::string(2 << 20, ' ');
    EXPECT_FALSE(loadPolicyFile(path, error));
    EXPECT_NE(error.find("larger than 1 MB"), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace notar2
