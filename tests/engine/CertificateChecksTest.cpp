// The certificate checks over a test PKI made at run time, with revocation lists served by
// a real HTTP server on 127.0.0.1: status positions, the code recorded first, and whether a
// download happened.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "ScratchDir.h"
#include "certs/CertFunctions.h"
#include "certs/CertificateChecks.h"
#include "certs/CurrentCertificate.h"
#include "crl/CacheFiles.h"
#include "httpd/CrlServer.h"
#include "pki/TestPki.h"
#include "runtime/CertServices.h"
#include "runtime/LastError.h"
#include "runtime/ProgramDirectory.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// What one case has to work with: the hierarchy (installed in the store), the server, and a
// CRL address of its own.
struct Pki {
    const TestHierarchy& hierarchy;
    TestStore& store;
    CrlServer& server;
    std::string crlPath;

    std::string crlUrl() const { return server.url(crlPath); }
    // An end certificate of the intermediate that names the case's CRL address.
    TestCertificate leaf(CertificateSpec spec) const {
        if (spec.crlDistributionPoints.empty()) {
            spec.crlDistributionPoints = {{crlUrl()}};
        }
        return hierarchy.issue(spec);
    }
    TestCertificate leaf(const char* name) const { return leaf(named(name)); }
    void serveCrl(const CrlSpec& crl, CrlServer::Behaviour behaviour = CrlServer::Behaviour::Normal,
                  std::chrono::milliseconds delay = {}, std::size_t size = 0) const {
        server.serve(crlPath, makeCrl(crl), behaviour, delay, size);
    }
    void storeCrl(const CrlSpec& crl) const { store.addCrl(makeCrl(crl), "stored"); }
};

struct CheckCase {
    const char* name;
    std::function<TestCertificate(const Pki&)> make;
    bool revocation;
    const char* status;  // after setCertificateStatus
    int code;            // the first code recorded; 1 when none
    int downloads;
};

const CheckCase kCases[] = {
    {"valid, no revocation", [](const Pki& p) { return p.leaf("Valid"); }, false, "11XX", 1, 0},
    {"valid, current CRL already stored",
     [](const Pki& p) {
         p.storeCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf("Valid");
     },
     true, "11X1", 1, 0},
    {"valid, CRL downloaded and imported",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf("Valid");
     },
     true, "11X1", 1, 1},
    {"slow server still answers",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::Slow,
                    std::chrono::milliseconds(1500));
         return p.leaf("Valid");
     },
     true, "11X1", 1, 1},
    {"expired, issuer chains cleanly",
     [](const Pki& p) { return p.leaf(validFor(named("Expired"), -20 * kHour, -kHour)); }, false,
     "01XX", -16, 0},
    {"expired, revocation step still runs",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf(validFor(named("Expired"), -20 * kHour, -kHour));
     },
     true, "01XX", -16, 1},
    {"not yet valid, revocation step still runs",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf(validFor(named("Early"), kHour, 2 * kDay));
     },
     true, "01XX", -16, 1},
    {"not time nested, issuer chain judged",
     [](const Pki& p) { return p.leaf(validFor(named("Outlives"), -kHour, 20L * 365 * kDay)); },
     false, "11XX", -17, 0},
    {"self-signed untrusted, exactly 0x20",
     [](const Pki& p) { return makeCertificate(withPoints(named("Self"), {{p.crlUrl()}})); }, true,
     "10XX", -20, 0},
    {"self-signed untrusted and expired, revocation step runs",
     [](const Pki& p) {
         CertificateSpec spec = withPoints(named("Old Self"), {{p.crlUrl()}});
         spec.isCA = true;
         const TestCertificate self = makeCertificate(validFor(spec, -kDay, -kHour));
         p.serveCrl(crlOf(self));
         return self;
     },
     true, "00XX", -26, 1},
    {"bad signature",
     [](const Pki& p) {
         CertificateSpec spec = named("Forged");
         spec.corruptSignature = true;
         return p.leaf(spec);
     },
     true, "10XX", -18, 0},
    {"revoked, CRL downloaded",
     [](const Pki& p) {
         const TestCertificate cert = p.leaf("Revoked");
         p.serveCrl(crlOf(p.hierarchy.intermediate, {&cert}));
         return cert;
     },
     true, "11X0", -30, 1},
    {"revoked, CRL already stored",
     [](const Pki& p) {
         const TestCertificate cert = p.leaf("Revoked");
         p.storeCrl(crlOf(p.hierarchy.intermediate, {&cert}));
         return cert;
     },
     true, "11X0", -30, 0},
    {"no distribution point", [](const Pki& p) { return p.hierarchy.issue(named("Pointless")); },
     true, "11XX", -34, 0},
    {"LDAP only",
     [](const Pki& p) { return p.leaf(withPoints(named("L"), {{"ldap://127.0.0.1/cn=crl"}})); },
     true, "11XX", -34, 0},
    {"HTTPS only",
     [](const Pki& p) {
         return p.leaf(withPoints(
             named("S"),
             {{"https://127.0.0.1:" + std::to_string(p.server.port()) + "/" + p.crlPath}}));
     },
     true, "11XX", -34, 0},
    {"only the first name of a point counts",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf(withPoints(named("F"), {{"ldap://127.0.0.1/cn=crl", p.crlUrl()}}));
     },
     true, "11XX", -34, 0},
    {"HTTP in a later point",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf(withPoints(named("Later"), {{"ldap://127.0.0.1/cn=crl"}, {p.crlUrl()}}));
     },
     true, "11X1", 1, 1},
    {"upper-case scheme taken as written",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         const std::string url =
             "HTTP://127.0.0.1:" + std::to_string(p.server.port()) + "/" + p.crlPath;
         return p.leaf(withPoints(named("Upper"), {{url}}));
     },
     true, "11X1", 1, 1},
    {"server unreachable",
     [](const Pki& p) {
         return p.leaf(withPoints(named("Offline"), {{CrlServer::closedPortUrl(p.crlPath)}}));
     },
     true, "11XX", -39, 0},
    {"server answers 404",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::NotFound);
         return p.leaf("Missing");
     },
     true, "11XX", -39, 1},
    {"more than 501 reads",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::Oversized, {},
                    600 * 1024);
         return p.leaf("Flooded");
     },
     true, "11XX", -40, 1},
    {"more than 501 reads, length unannounced",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::OversizedChunked, {},
                    600 * 1024);
         return p.leaf("Flooded");
     },
     true, "11XX", -40, 1},
    {"endless body",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::Endless);
         return p.leaf("Endless");
     },
     true, "11XX", -40, 1},
    {"connection reset halfway through the body",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::Reset);
         return p.leaf("Cut Off");
     },
     true, "11XX", -40, 1},
    {"server silent past the stall time-out",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::Slow,
                    std::chrono::minutes(5));
         return p.leaf("Silent");
     },
     true, "11XX", -39, 1},
    {"redirect loop",
     [](const Pki& p) {
         p.serveCrl(crlOf(p.hierarchy.intermediate), CrlServer::Behaviour::RedirectLoop);
         return p.leaf("Circling");
     },
     true, "11XX", -40, 6},
    {"stale stored CRL fetched again and imported",
     [](const Pki& p) {
         CrlSpec stale = crlOf(p.hierarchy.intermediate);
         stale.thisUpdateOffset = -2 * kDay;
         stale.nextUpdateOffset = -kHour;
         p.storeCrl(stale);
         p.serveCrl(crlOf(p.hierarchy.intermediate));
         return p.leaf("Refreshed");
     },
     true, "11X1", 1, 1},
    {"identical CRL import counts as success",
     [](const Pki& p) {
         CrlSpec stale = crlOf(p.hierarchy.intermediate);
         stale.thisUpdateOffset = -2 * kDay;
         stale.nextUpdateOffset = -kHour;
         const auto bytes = makeCrl(stale);
         p.store.addCrl(bytes, "stored");
         p.server.serve(p.crlPath, bytes);
         return p.leaf("Same");
     },
     true, "11XX", -31, 1},
    {"URL ending in a slash",
     [](const Pki& p) { return p.leaf(withPoints(named("Slash"), {{p.server.url("crls/")}})); },
     true, "11XX", -38, 0},
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CertificateChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadCertServicesFrom(NOTAR2_LIBRARY_DIR "/");
        ASSERT_NE(certServicesHandle(), nullptr);
        resetLastError();
    }
    void TearDown() override {
        clearCurrentCertificate();
        unloadCertServices();
    }

    // A certificate context of the services for `cert`.
    static PCCERT_CONTEXT contextOf(const TestCertificate& cert) {
        const auto der = cert.der();
        return NOTAR2_CERT_FUNCTION(CertCreateCertificateContext)(
            kEncoding, der.data(), static_cast<uint32_t>(der.size()));
    }

    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
};

class CertificateCasesTest : public CertificateChecksTest,
                             public ::testing::WithParamInterface<CheckCase> {
  protected:
    void TearDown() override {
        fs::remove(getProgramFilesDirectory() + crlPath());
        CertificateChecksTest::TearDown();
    }
    std::string crlPath() const { return "crl-" + std::to_string(server_.port()) + ".crl"; }

    CrlServer server_;
};

TEST_P(CertificateCasesTest, StatusCodeAndDownload) {
    const CheckCase& c = GetParam();
    const TestHierarchy hierarchy;
    hierarchy.install(store_);
    const Pki pki{hierarchy, store_, server_, crlPath()};
    setCurrentCertificate(contextOf(c.make(pki)));
    ASSERT_NE(currentCertificate(), nullptr);

    char status[] = "XXXX";
    StatusDialog dialog = StatusDialog::forSigning();
    EXPECT_EQ(setCertificateStatus(status, dialog, c.revocation), 1);

    EXPECT_STREQ(status, c.status);
    EXPECT_EQ(getLastErrorCode(), c.code);
    EXPECT_EQ(server_.requestCount(crlPath()), c.downloads);
    EXPECT_EQ(dialog.lines[StatusDialog::kSigningTime].text, timeStatusText(status[0]).text);
    EXPECT_EQ(dialog.lines[StatusDialog::kSigningChain].state, chainStatusText(status[1]).state);
    EXPECT_EQ(dialog.lines[StatusDialog::kSigningRevocation].text,
              revocationStatusText(status[3]).text);
    if (c.code == -40) {
        EXPECT_FALSE(fs::exists(getProgramFilesDirectory() + crlPath())) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(Pki, CertificateCasesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) {
                             std::string name;
                             for (const char* p = row.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST_F(CertificateChecksTest, DownloadedCrlServesLaterChecksFromTheStore) {
    CrlServer server;
    const TestHierarchy hierarchy;
    hierarchy.install(store_);
    const std::string path = "again-" + std::to_string(server.port()) + ".crl";
    server.serve(path, makeCrl(crlOf(hierarchy.intermediate)));
    const auto cert = hierarchy.issue(withPoints(named("Twice"), {{server.url(path)}}));
    for (int round = 0; round < 2; ++round) {
        setCurrentCertificate(contextOf(cert));
        char status[] = "XXXX";
        StatusDialog dialog = StatusDialog::forSigning();
        setCertificateStatus(status, dialog, true);
        EXPECT_STREQ(status, "11X1");
    }
    EXPECT_EQ(server.requestCount(path), 1);
    EXPECT_TRUE(fs::exists(getProgramFilesDirectory() + path));
    fs::remove(getProgramFilesDirectory() + path);
}

TEST_F(CertificateChecksTest, EncodedCertificates) {
    const TestHierarchy hierarchy;
    hierarchy.install(store_);
    const auto valid = hierarchy.issue(named("Encoded"));
    const auto expired = hierarchy.issue(validFor(named("Old"), -20 * kHour, -kHour));

    EXPECT_TRUE(checkEncodedCertificateTime(valid.base64Der()));
    EXPECT_FALSE(checkEncodedCertificateTime(expired.base64Der()));
    char status[] = "XXXX";
    EXPECT_TRUE(checkEncodedCertificateChain(valid.base64Der(), status, false));
    EXPECT_STREQ(status, "X1XX");
    EXPECT_EQ(getLastErrorCode(), 1);

    // Text that is no certificate, or no Base64 at all (found by fuzzing: the decoder threw).
    for (const char* text : {"bm90IGEgY2VydGlmaWNhdGU=", "MIIDJTCCAg2gAwIBAgIQd0mp~~"}) {
        resetLastError();
        EXPECT_FALSE(checkEncodedCertificateChain(text, status, false)) << text;
        EXPECT_EQ(getLastErrorCode(), -14) << text;
        EXPECT_FALSE(checkEncodedCertificateTime(text)) << text;
    }
    EXPECT_STREQ(status, "X1XX") << "no certificate, no chain verdict";
}

TEST_F(CertificateChecksTest, MissingServicesRecordFunctionMissing) {
    const TestHierarchy hierarchy;
    const auto cert = hierarchy.issue(named("Alone"));
    loadCertServicesFrom(scratch_.path().string() + "/");  // no library there
    ASSERT_EQ(certServicesHandle(), nullptr);

    // The checks give up before they look at the certificate.
    const CERT_CONTEXT unread{};
    char status[] = "XXXX";
    EXPECT_FALSE(checkCertificateChain(&unread, status, true));
    EXPECT_EQ(getLastErrorCode(), -13);
    EXPECT_STREQ(status, "XXXX") << "positions untouched";
    EXPECT_FALSE(checkTimeValidity(&unread));
    EXPECT_FALSE(checkEncodedCertificateTime(cert.base64Der()));
}

TEST(StatusLineTest, TextsAndStatesByCharacter) {
    EXPECT_EQ(timeStatusText('1').text, "Certificate is time valid");
    EXPECT_EQ(timeStatusText('0').text, "Certificate is not time valid");
    EXPECT_EQ(timeStatusText('X').text, "Certificate time validity could not be determined");
    EXPECT_EQ(chainStatusText('1').text, "Certificate chain is complete");
    EXPECT_EQ(chainStatusText('0').text, "Certificate chain is not complete");
    EXPECT_EQ(chainStatusText('?').text, "Certificate chain validity could not be determined");
    EXPECT_EQ(revocationStatusText('1').text, "Certificate was not revoked");
    EXPECT_EQ(revocationStatusText('0').text, "Certificate was revoked");
    EXPECT_EQ(revocationStatusText('X').text,
              "Certificate revocation status could not be determined");
    EXPECT_EQ(signatureStatusText('1').text, "Signature is valid");
    EXPECT_EQ(signatureStatusText('0').text, "Signature is not valid");
    for (auto line : {timeStatusText, chainStatusText, revocationStatusText}) {
        EXPECT_EQ(line('1').state, 0);
        EXPECT_EQ(line('0').state, 1);
        EXPECT_EQ(line('X').state, 2);
    }
}

TEST(CacheFilesTest, SegmentsAndPlainNames) {
    EXPECT_EQ(lastURLSegment("http://host/dir/ca.crl"), "ca.crl");
    EXPECT_EQ(lastURLSegment("http://host/dir/"), "");
    EXPECT_EQ(lastURLSegment("plain"), "plain");
    for (const char* bad : {"", ".", "..", "a\\b", "c:d", "a/b"}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    }
    EXPECT_TRUE(isPlainFileName("ca.crl"));
    EXPECT_TRUE(isPlainFileName("..crl"));
}

TEST(CacheFilesTest, UnwritableProgramFolderFallsBackToUserCache) {
    ScratchDir scratch;
    EXPECT_EQ(programFilesDirectoryFor(getProgramDirectory()), getProgramDirectory());
    const std::string fallback = programFilesDirectoryFor("/nonexistent/folder/");
    EXPECT_EQ(fallback, scratch.path().string() + "/.cache/notar2/");
    EXPECT_TRUE(fs::is_directory(fallback));
}

}  // namespace
}  // namespace notar2::test
