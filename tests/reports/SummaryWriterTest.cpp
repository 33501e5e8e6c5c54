// The lines people read: the verdict first, then who, when and what, and why it did not pass.
#include <gtest/gtest.h>

#include "ReportCases.h"
#include "reports/SummaryWriter.h"

namespace notar2::reports::test {
namespace {

struct Expectation {
    const char* caseName;
    std::string text;  // the whole summary, or, with `part`, lines it holds
    // Used where the exact wording of the reason, or the lines after it, do not matter to the
    // test.
    bool part = false;
};

// The hash failure and missing chain rows stop at "Why: ", which pins the verdict and that a
// reason follows, but not its words. In the hostile row the control characters become question
// marks, so that they cannot act on a terminal, while markup and the malformed byte stay as they
// are.
TEST(SummaryWriterTest, EachResultReadsAsExpected) {
    const Expectation expectations[] = {
        {"time-stamped with a counter-signature",
         "Signature S1 (XAdES-B-T): TOTAL-PASSED\n"
         "  Signed by: CN=Signer\n"
         "  Signing time: 2026-12-17T09:30:00Z (claimed); proven by a time-stamp of "
         "2026-12-17T09:30:05Z\n"
         "  Covers: the whole document\n"
         "  Covers: signed properties\n"
         "  Counter-signature S2 of S1 (XAdES-B-B): TOTAL-PASSED\n"
         "    Signed by: CN=Countersigner\n"
         "    Signing time: 2026-12-17T09:30:00Z (claimed); proven by a time-stamp of "
         "2026-12-18T09:29:00Z\n"
         "    Covers: the signature value of S1\n"},
        {"HMAC",
         "Signature S1 (XMLDSig): TOTAL-PASSED\n"
         "  Signed with: a shared secret (HMAC)\n"
         "  Covers: the whole document\n"},
        {"no chain",
         "Signature S1 (XMLDSig): INDETERMINATE / NO_CERTIFICATE_CHAIN_FOUND\n  Why: ", true},
        {"hash failure", "Signature S1 (XAdES-B-B): TOTAL-FAILED / HASH_FAILURE\n  Why: ", true},
        {"hostile text",
         "Signature S 1<&>\" (XAdES-B-B): INDETERMINATE / SIG_CONSTRAINTS_FAILURE\n"
         "  Why: The signed </Value> & \"quoted\" ?[31m property\xff.\n"
         "  Signed by: CN=A&B <Ltd> \"Q\" 'x'? Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac\n",
         true},
    };
    for (const Expectation& e : expectations) {
        const std::string summary = writeSummary(reportCase(e.caseName));
        if (e.part) {
            EXPECT_NE(summary.find(e.text), std::string::npos) << e.caseName << "\n" << summary;
        } else {
            EXPECT_EQ(summary, e.text) << e.caseName;
        }
    }
}

TEST(SummaryWriterTest, CounterSignaturesAreIndentedUnderTheirParent) {
    const std::string summary = writeSummary(withParents({"", "S1", "S2"}));
    // The leading line break pins the indentation: without it, a line indented further would match
    // too. Each level adds two spaces, so S2 starts at two and S3 at four, with their details two
    // further in.
    EXPECT_NE(summary.find("\n  Counter-signature S2 of S1 (XAdES-B-B): TOTAL-PASSED\n"
                           "    Signed by: CN=Signer\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\n    Counter-signature S3 of S2 (XAdES-B-B): TOTAL-PASSED\n"
                           "      Signed by: CN=Signer\n"),
              std::string::npos)
        << summary;
}

}  // namespace
}  // namespace notar2::reports::test
