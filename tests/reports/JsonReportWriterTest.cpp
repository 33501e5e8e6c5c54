// The JSON report of each result parses, carries every name programs rely on, and nests
// counter-signatures in the signature they counter-sign.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ReportCases.h"
#include "reports/JsonReportWriter.h"

namespace notar2::reports::test {
namespace {

using nlohmann::json;

// Checks that names are present, whatever their values: contains() is true for a null, so a field
// such as subIndication has to be written even when there is nothing to say. EXPECT lets the check
// go on to the next name after a missing one.
void expectSignatureShape(const json& signature, const std::string& where) {
    for (const char* name :
         {"id", "indication", "subIndication", "level", "signedBy", "signingTime",
          "bestSignatureTime", "signatureIntact", "referencesIntact", "scope", "certificateChain",
          "timestamps", "counterSignatures", "messages"}) {
        EXPECT_TRUE(signature.contains(name)) << where << ": " << name;
    }
    for (const json& scope : signature["scope"]) {
        for (const char* name : {"type", "what", "referenceId", "flags"}) {
            EXPECT_TRUE(scope.contains(name)) << where << ": scope " << name;
        }
    }
    // The HMAC case has an empty chain, which passes because the loop then has nothing to look at.
    for (const json& certificate : signature["certificateChain"]) {
        for (const char* name : {"subject", "issuer", "serialNumber", "notBefore", "notAfter",
                                 "trustAnchor", "revocation"}) {
            EXPECT_TRUE(certificate.contains(name)) << where << ": certificate " << name;
        }
    }
    for (const json& stamp : signature["timestamps"]) {
        for (const char* name : {"type", "time", "indication", "subIndication", "authority"}) {
            EXPECT_TRUE(stamp.contains(name)) << where << ": time-stamp " << name;
        }
    }
    // Programs branch on the level, so a word outside these three is a failure even though the
    // name is there.
    for (const json& message : signature["messages"]) {
        EXPECT_TRUE(message["level"] == "error" || message["level"] == "warning" ||
                    message["level"] == "info")
            << where;
        EXPECT_TRUE(message["text"].is_string()) << where;
    }
    for (const json& counter : signature["counterSignatures"]) {
        // A counter-signature has the same shape as its parent, at whatever depth. The label grows
        // on the way down, so a failure says where it is, for example "time-stamped with a
        // counter-signature > S2".
        expectSignatureShape(counter, where + " > " + counter["id"].get<std::string>());
    }
}

TEST(JsonReportWriterTest, EveryReportParsesAndHasEveryName) {
    for (const ReportCase& c : reportCases()) {
        // parse() throws on malformed JSON, malformed UTF-8 included, so the hostile case tests
        // the escaping here as well.
        const json report = json::parse(writeJsonReport(c.result));
        // This time and the policy name are the fixed clock and policy all cases are validated
        // with.
        EXPECT_EQ(report["validationTime"], "2026-12-18T09:30:00Z") << c.name;
        EXPECT_EQ(report["policy"], "test") << c.name;
        // ASSERT rather than EXPECT, because the next line reads element 0. The stamped case is
        // the telling one: it is made from two signatures, yet has one entry at the top.
        ASSERT_EQ(report["signatures"].size(), 1u) << c.name;  // counter-signatures nested
        expectSignatureShape(report["signatures"][0], c.name);
    }
}

struct Expectation {
    const char* caseName;
    const char* pointer;  // a JSON pointer into the report
    // Typed, so that null, false and an empty array are told apart: the HMAC case has a null
    // signedBy but an empty certificateChain.
    json value;
};

TEST(JsonReportWriterTest, ReportsSayWhatTheValidationFound) {
    const char* const stamped = "time-stamped with a counter-signature";
    // Some rows pin choices that are easy to undo by accident. bestSignatureTime is null without a
    // usable time-stamp; the XML report gives the validation time there. In the hash failure only
    // a reference's digest is wrong, yet signatureIntact is false along with referencesIntact. The
    // root has a null revocation, since its facts carry no status. Hostile text comes back with
    // its control characters, which JSON can escape, while the malformed byte becomes U+FFFD.
    const Expectation expectations[] = {
        {"passing", "/signatures/0/indication", "TOTAL-PASSED"},
        {"passing", "/signatures/0/subIndication", nullptr},
        {"passing", "/signatures/0/level", "XAdES-B-B"},
        {"passing", "/signatures/0/signedBy", "CN=Signer"},
        {"passing", "/signatures/0/signingTime", "2026-12-17T09:30:00Z"},
        {"passing", "/signatures/0/bestSignatureTime", nullptr},
        {"passing", "/signatures/0/scope/0/type", "FULL"},
        {"passing", "/signatures/0/scope/0/what", "the whole document"},
        {"passing", "/signatures/0/scope/1/type", "SIGNED_PROPERTIES"},
        {"passing", "/signatures/0/certificateChain/0/revocation", "good"},
        {"passing", "/signatures/0/certificateChain/2/revocation", nullptr},
        {"passing", "/signatures/0/certificateChain/2/trustAnchor", true},
        {"passing", "/signatures/0/certificateChain/0/notAfter", "2027-12-18T09:30:00Z"},
        {"hash failure", "/signatures/0/indication", "TOTAL-FAILED"},
        {"hash failure", "/signatures/0/subIndication", "HASH_FAILURE"},
        {"hash failure", "/signatures/0/referencesIntact", false},
        {"hash failure", "/signatures/0/signatureIntact", false},
        {"hash failure", "/signatures/0/messages/0/level", "error"},
        {"no chain", "/signatures/0/indication", "INDETERMINATE"},
        {"no chain", "/signatures/0/subIndication", "NO_CERTIFICATE_CHAIN_FOUND"},
        {"no chain", "/signatures/0/signatureIntact", true},
        {"no chain", "/signatures/0/signingTime", nullptr},
        {"HMAC", "/signatures/0/signedBy", nullptr},
        {"HMAC", "/signatures/0/certificateChain", json::array()},
        {stamped, "/signatures/0/bestSignatureTime", "2026-12-17T09:30:05Z"},
        {stamped, "/signatures/0/timestamps/0/type", "SIGNATURE"},
        {stamped, "/signatures/0/timestamps/0/time", "2026-12-17T09:30:05Z"},
        {stamped, "/signatures/0/timestamps/0/indication", "TOTAL-PASSED"},
        {stamped, "/signatures/0/timestamps/0/subIndication", nullptr},
        {stamped, "/signatures/0/timestamps/0/authority", "CN=TSA"},
        {stamped, "/signatures/0/counterSignatures/0/id", "S2"},
        {stamped, "/signatures/0/counterSignatures/0/signedBy", "CN=Countersigner"},
        {stamped, "/signatures/0/counterSignatures/0/scope/0/type", "PARTIAL"},
        {stamped, "/signatures/0/counterSignatures/0/counterSignatures", json::array()},
        {"unreadable time-stamp", "/signatures/0/timestamps/0/time", nullptr},
        {"unreadable time-stamp", "/signatures/0/timestamps/0/indication", "TOTAL-FAILED"},
        {"unreadable time-stamp", "/signatures/0/bestSignatureTime", nullptr},
        {"hostile text", "/signatures/0/id", "S 1<&>\""},
        {"hostile text", "/signatures/0/signedBy", kHostileSubject},
        {"hostile text", "/signatures/0/messages/0/text",
         "The signed </Value> & \"quoted\" \x1b[31m property\xef\xbf\xbd."},
    };
    for (const Expectation& e : expectations) {
        const json report = json::parse(writeJsonReport(reportCase(e.caseName)));
        // The default is returned when the pointer leads nowhere, so a missing field shows up as
        // "(absent)" and cannot pass for one that is present and null.
        EXPECT_EQ(report.value(json::json_pointer(e.pointer), json("(absent)")), e.value)
            << e.caseName << ": " << e.pointer;
    }
}

// The ids of `signatures`, each followed by its counter-signatures in parentheses.
std::string nesting(const json& signatures) {
    std::string text;
    for (const json& signature : signatures) {
        // The space goes between siblings only: text is empty before the first one, so a single
        // signature gives "S1" and two give "S1 S2".
        text += (text.empty() ? "" : " ") + signature["id"].get<std::string>();
        if (!signature["counterSignatures"].empty()) {
            // Each level adds its own pair of parentheses, so a chain of three reads "S1(S2(S3))"
            // and two counter-signatures of one parent read "S1(S2 S3)".
            text += "(" + nesting(signature["counterSignatures"]) + ")";
        }
    }
    return text;
}

// Whatever the parents say, each signature has to appear exactly once. With parents S2 and S1
// neither signature is a natural top; S1 comes first, so it becomes the top and S2 stays below it.
// An unknown parent such as S9 leaves the signature at the top level instead of dropping it.
TEST(JsonReportWriterTest, CounterSignaturesNestUnderTheirParent) {
    const struct {
        std::vector<std::string> parentIds;  // of S1, S2, ...
        const char* nesting;
    } cases[] = {
        {{"", ""}, "S1 S2"},      {{"", "S1", "S2"}, "S1(S2(S3))"}, {{"", "S1", "S1"}, "S1(S2 S3)"},
        {{"", "S9"}, "S1 S2"},     // a parent not in the result
        {{"S2", "S1"}, "S1(S2)"},  // a loop is cut at its first signature
        {{"S1"}, "S1"},            // nor is a signature its own parent
    };
    for (const auto& c : cases) {
        const json report = json::parse(writeJsonReport(withParents(c.parentIds)));
        EXPECT_EQ(nesting(report["signatures"]), c.nesting);
    }
}

}  // namespace
}  // namespace notar2::reports::test
