// The XML report of each result is valid against the published schema and says what the
// validation found, hostile text included.
#include <gtest/gtest.h>

#include "ReportCases.h"
#include "XmlQuery.h"
#include "XmlSchemaCheck.h"
#include "reports/EtsiReportWriter.h"

namespace notar2::reports::test {
namespace {

using notar2::test::XmlSchemaCheck;

// The schema check returns its complaints as text, so an empty string means valid, and a failure
// prints the complaints, the case name and the report. Three groups go through it: the shared
// cases, results with nested or looping parents, and one report damaged on purpose.
TEST(EtsiReportWriterTest, EveryReportIsValidAgainstTheSchema) {
    const XmlSchemaCheck schema(std::string(NOTAR2_SCHEMA_DIR) + "/1910202xmlSchema.xsd");
    for (const ReportCase& c : reportCases()) {
        const std::string report = writeEtsiReport(c.result);
        EXPECT_EQ(schema.problems(report), "") << c.name << "\n" << report;
    }
    // Three signatures nested one in another, then two that name each other as parent: neither
    // shape may take the report outside the schema. The first element spells out its type so that
    // the braced list deduces to vectors of strings and the second converts to it.
    for (const auto& parentIds : {std::vector<std::string>{"", "S1", "S2"}, {"S2", "S1"}}) {
        EXPECT_EQ(schema.problems(writeEtsiReport(withParents(parentIds))), "");
    }
    // The check itself finds a report without its status.
    std::string broken = writeEtsiReport(reportCase("passing"));
    // Cuts from the opening tag through the closing one: the distance between the two plus the
    // length of the closing tag. The tags are matched as plain text, so a prefix or an attribute
    // on this element would make find return npos and erase throw std::out_of_range.
    broken.erase(broken.find("<SignatureValidationStatus>"),
                 broken.find("</SignatureValidationStatus>") -
                     broken.find("<SignatureValidationStatus>") +
                     std::string("</SignatureValidationStatus>").size());
    EXPECT_NE(schema.problems(broken), "");
}

struct Expectation {
    const char* caseName;
    const char* xpath;
    // Numbers are compared as text too: a count of three certificates is "3".
    std::string value;
};

TEST(EtsiReportWriterTest, ReportsSayWhatTheValidationFound) {
    // The rows keep stamped.c_str() as a bare pointer, so this string has to be declared before
    // the table and outlive it.
    const std::string stamped = "time-stamped with a counter-signature";
    // Times follow from the cases' clock, 2026-12-18T09:30:00Z: without a time-stamp that is the
    // best signature time, with one it is the stamp's time. MIIBClNpZ25lcg== is the ten bytes
    // certificate() makes for Signer. Both time-stamps of the stamped case are called T1, so the
    // second is expected as T1-2. In ids a space or markup character becomes an underscore, while
    // element text keeps its markup characters and has U+FFFD for control characters and malformed
    // bytes.
    const Expectation expectations[] = {
        {"passing", "count(//vr:SignatureValidationReport)", "1"},
        {"passing", "//vr:MainIndication", "urn:etsi:019102:mainindication:total-passed"},
        {"passing", "count(//vr:SubIndication)", "0"},
        {"passing", "//vr:SignerInformation/vr:Signer", "CN=Signer"},
        {"passing", "//vr:SignatureValidationProcessID", "urn:etsi:019102:validationprocess:Basic"},
        {"passing", "//vr:SigningTime/vr:Time", "2026-12-17T09:30:00Z"},
        {"passing", "//vr:DataObjectFormat/vr:MimeType", "text/xml"},
        {"passing", "//vr:BestSignatureTime/vr:POETime", "2026-12-18T09:30:00Z"},
        {"passing",
         "count(//"
         "vr:ValidationObject[vr:ObjectType='urn:etsi:019102:validationObject:certificate'])",
         "3"},
        {"passing",
         "//vr:ValidationObject[@id='C-Signer']/vr:ValidationObjectRepresentation/vr:base64",
         "MIIBClNpZ25lcg=="},
        {"hash failure", "//vr:SubIndication", "urn:etsi:019102:subindication:HASH_FAILURE"},
        {"no chain", "//vr:MainIndication", "urn:etsi:019102:mainindication:indeterminate"},
        {"no chain", "//vr:SubIndication",
         "urn:etsi:019102:subindication:NO_CERTIFICATE_CHAIN_FOUND"},
        {"no chain", "count(//vr:SignatureAttributes)", "0"},
        {"no chain", "count(//vr:AssociatedValidationReportData/vr:TrustAnchor)", "0"},
        {"HMAC", "count(//vr:SignerInformation)", "0"},
        {"HMAC", "//vr:MainIndication", "urn:etsi:019102:mainindication:total-passed"},
        {stamped.c_str(), "count(//vr:SignatureValidationReport)", "2"},
        {stamped.c_str(), "(//vr:SignatureValidationProcessID)[1]",
         "urn:etsi:019102:validationprocess:LTVM"},
        {stamped.c_str(), "(//vr:BestSignatureTime)[1]/vr:POETime", "2026-12-17T09:30:05Z"},
        {stamped.c_str(), "(//vr:BestSignatureTime)[1]/vr:POEObject/@VOReference", "T1"},
        {stamped.c_str(), "(//vr:SignatureTimeStamp)[1]/vr:AttributeObject/@VOReference", "T1"},
        {stamped.c_str(), "(//vr:SignatureTimeStamp)[2]/vr:AttributeObject/@VOReference", "T1-2"},
        {stamped.c_str(), "//vr:CounterSignature/vr:CounterSignature/vr:XAdESSignaturePtr/@XPath",
         "/Invoice/ds:Signature[1]/ds:Object/CounterSignature/ds:Signature"},
        {stamped.c_str(),
         "(//vr:SignatureIdentifier)[2]/vr:OtherInformation/vr:SignatureReference/"
         "vr:XAdESSignaturePtr/@XPath",
         "/Invoice/ds:Signature[1]"},
        // Signer, countersigner, authority; the intermediate and root all chains share are one
        // object each.
        {stamped.c_str(),
         "count(//"
         "vr:ValidationObject[vr:ObjectType='urn:etsi:019102:validationObject:certificate'])",
         "5"},
        {stamped.c_str(),
         "//vr:ValidationObject[@id='T1']/vr:ValidationReport/vr:SignatureValidationStatus/"
         "vr:MainIndication",
         "urn:etsi:019102:mainindication:total-passed"},
        {stamped.c_str(),
         "//vr:ValidationObject[@id='T1']/vr:ValidationReport/vr:SignerInformation/vr:Signer",
         "CN=TSA"},
        {"hostile text", "//vr:SignatureIdentifier/@id", "S_1____"},
        {"hostile text", "//vr:SignatureIdentifier/vr:DAIdentifier", "S 1<&>\""},
        {"hostile text", "//vr:SignerInformation/vr:Signer",
         "CN=A&B <Ltd> \"Q\" 'x'\xef\xbf\xbd Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac"},
        {"hostile text", "//vr:SignerInformation/vr:SignerCertificate/@VOReference", "C-1___2"},
        {"hostile text", "//vr:ReportData[vr:Type='urn:notar2:message:error']/vr:Value",
         "The signed </Value> & \"quoted\" \xef\xbf\xbd[31m property\xef\xbf\xbd."},
        {"hostile text", "//vr:DataObjectFormat/vr:MimeType", "text/<&>"},
    };
    for (const Expectation& e : expectations) {
        // Each row renders and parses its case anew. A malformed report, a bad expression or an
        // unknown case name throws, whereas a path that selects nothing gives an empty string,
        // which no row expects.
        const XmlQuery query(writeEtsiReport(reportCase(e.caseName)));
        EXPECT_EQ(query.text(e.xpath), e.value) << e.caseName << ": " << e.xpath;
    }
}

}  // namespace
}  // namespace notar2::reports::test
