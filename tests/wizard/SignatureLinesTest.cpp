// The status page's lines for the signatures of validation reports in the engine's JSON:
// the verdict, level and signer of each, what it covers, and counter-signatures after the
// signature they sign.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <ostream>

#include "WizardTest.h"
#include "report/SignatureLines.h"

namespace notar2::wizard::test {
namespace {

struct Report {
    const char* name;
    const char* json;
    QStringList lines;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is shown by its name
// instead of as a dump of the struct's bytes.
void PrintTo(const Report& r, std::ostream* out) { *out << r.name; }

// Each signature gives two lines, its verdict and its "Covers:" line, so two signatures give four.
// A counter-signature appends its place to the number of the signature it signs: the first under 1
// is 1.1, and the first under that is 1.1.1. Carol's entry leaves out "subIndication" and "hmac"
// altogether and must read as if they were null and false.
const Report kReports[] = {
    {"NoSignature", R"({"signatures": []})", {}},
    {"Passed",
     R"({"signatures": [{"indication": "TOTAL-PASSED", "subIndication": null,
         "level": "XAdES-B-T", "hmac": false, "signedBy": "CN=Alice",
         "scope": [{"what": "the whole document"}, {"what": "the signed properties"}],
         "counterSignatures": []}]})",
     {"Signature 1: TOTAL-PASSED, XAdES-B-T, signed by CN=Alice",
      "Covers: the whole document; the signed properties"}},
    {"PasswordAndUnknownSigner",
     R"({"signatures": [
         {"indication": "TOTAL-PASSED", "subIndication": null, "level": "XMLDSig",
          "hmac": true, "signedBy": null, "scope": [{"what": "notes.txt"}]},
         {"indication": "INDETERMINATE", "subIndication": "NO_SIGNING_CERTIFICATE_FOUND",
          "level": "XMLDSig", "hmac": false, "signedBy": null, "scope": []}]})",
     {"Signature 1: TOTAL-PASSED, XMLDSig, signed with a password (HMAC)", "Covers: notes.txt",
      "Signature 2: INDETERMINATE (NO_SIGNING_CERTIFICATE_FOUND), XMLDSig, signer unknown",
      "Covers: nothing that could be found"}},
    {"CounterSignatures",
     R"({"signatures": [{"indication": "TOTAL-FAILED", "subIndication": "HASH_FAILURE",
         "level": "XAdES-B-B", "hmac": false, "signedBy": "CN=Alice",
         "scope": [{"what": "/order"}],
         "counterSignatures": [{"indication": "TOTAL-PASSED", "subIndication": null,
             "level": "XAdES-B-B", "hmac": false, "signedBy": "CN=Bob",
             "scope": [{"what": "the signature value of signature-1"}],
             "counterSignatures": [{"indication": "TOTAL-PASSED", "level": "XMLDSig",
                 "signedBy": "CN=Carol", "scope": [{"what": "the signature value"}]}]}]}]})",
     {"Signature 1: TOTAL-FAILED (HASH_FAILURE), XAdES-B-B, signed by CN=Alice", "Covers: /order",
      "Counter-signature 1.1: TOTAL-PASSED, XAdES-B-B, signed by CN=Bob",
      "Covers: the signature value of signature-1",
      "Counter-signature 1.1.1: TOTAL-PASSED, XMLDSig, signed by CN=Carol",
      "Covers: the signature value"}},
};

class SignatureLinesOf : public testing::TestWithParam<Report> {};

TEST_P(SignatureLinesOf, NameEachSignatureAndWhatItCovers) {
    const QJsonDocument json = QJsonDocument::fromJson(GetParam().json);
    // Text that does not parse gives a null document, whose object() is empty. Without this stop a
    // typing slip in the table would be compared as if it were an empty report.
    ASSERT_TRUE(json.isObject()) << GetParam().json;
    EXPECT_EQ(signatureLines(json.object()), GetParam().lines);
}

// GoogleTest builds the test names from these, so the names in the table must be unique and hold
// only letters, digits and underscores.
std::string reportName(const testing::TestParamInfo<Report>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Lines, SignatureLinesOf, testing::ValuesIn(kReports), reportName);

}  // namespace
}  // namespace notar2::wizard::test
