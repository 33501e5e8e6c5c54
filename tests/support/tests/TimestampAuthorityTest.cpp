// The time-stamping authority checked from outside: requests made by the openssl program,
// posted by an HTTP client of our own, and the answers judged by `openssl ts -verify` and
// OpenSSL's TS API.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "OpenSslPtr.h"
#include "ScratchDir.h"
#include "TestPki.h"
#include "TimestampAuthority.h"
#include "Verifiers.h"

namespace notar2::test {
namespace {

using BignumPtr = OpenSslPtr<BIGNUM, BN_free>;
using RequestPtr = OpenSslPtr<TS_REQ, TS_REQ_free>;
using ResponsePtr = OpenSslPtr<TS_RESP, TS_RESP_free>;
using Behaviour = TimestampAuthority::Behaviour;

// Plays the client of a local time-stamping authority and compares its answers with the requests
// that caused them. The small helpers move bytes between files, HTTP bodies and OpenSSL objects,
// and turn numbers and digests into text that can be compared. A query is made by the openssl
// program, posted, and its reply is both parsed here and written to disk for `openssl ts -verify`.
// The tests cover correct tokens, deliberately faulty answers, and refusals. Request counts and
// serial numbers are checked against exact values, so each test works on an authority of its own.
constexpr char kQueryType[] = "application/timestamp-query";
constexpr char kReplyType[] = "application/timestamp-reply";

// Binary mode keeps DER bytes unchanged. A file that cannot be opened gives an empty string, not
// an error, so callers check the program that wrote it first.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // a program is started to read them. Opening truncates, which lets one reply path be reused
    // for several answers.
    std::ofstream(path, std::ios::binary) << bytes;
}

// POSTs `body` to the authority's URL; no result when no answer came within `timeoutSeconds`.
httplib::Result post(const TimestampAuthority& tsa, const std::string& body,
                     const std::string& contentType = kQueryType, time_t timeoutSeconds = 30) {
    const std::string url = tsa.url();
    const std::size_t pathStart = url.find('/', std::string("http://").size());
    httplib::Client client(url.substr(0, pathStart));
    client.set_read_timeout(timeoutSeconds, 0);
    return client.Post(url.substr(pathStart).c_str(), body, contentType.c_str());
}

// The decoder moves the pointer it is given, hence the local `in`. Bytes that do not decode give a
// null pointer, which callers must test before use.
RequestPtr parseRequest(const std::string& der) {
    const auto* in = reinterpret_cast<const unsigned char*>(der.data());
    return RequestPtr(d2i_TS_REQ(nullptr, &in, static_cast<long>(der.size())));
}

// Null for bytes that are no TimeStampResp; the garbage case relies on that to recognize its
// answer.
ResponsePtr parseResponse(const std::string& der) {
    const auto* in = reinterpret_cast<const unsigned char*>(der.data());
    return ResponsePtr(d2i_TS_RESP(nullptr, &in, static_cast<long>(der.size())));
}

// Copies by length, because digest bytes may include zeros and have no terminator.
std::string octets(const ASN1_OCTET_STRING* string) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                       static_cast<std::size_t>(ASN1_STRING_length(string)));
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned loop variable keeps the shifted value within 0 to 15 even for bytes of 0x80 and
    // above. The byte 0x3a becomes "3a", high half first.
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

// Decimal text of an ASN.1 integer, "" for none.
std::string decimal(const ASN1_INTEGER* integer) {
    // With no nonce on either side both texts are empty and compare equal, so the caller needs no
    // separate branch for it.
    if (integer == nullptr) {
        return "";
    }
    const BignumPtr number(ASN1_INTEGER_to_BN(integer, nullptr));
    // BN_bn2dec allocates the text, so it is copied into the string before being released with
    // OpenSSL's own function.
    char* text = BN_bn2dec(number.get());
    std::string result(text);
    OPENSSL_free(text);
    return result;
}

// The raw digest bytes, copied out, so the result does not depend on the lifetime of the request
// or response it came from.
std::string imprintOf(TS_MSG_IMPRINT* imprint) { return octets(TS_MSG_IMPRINT_get_msg(imprint)); }

// A TSA certificate under `hierarchy` as relying parties expect it.
TestCertificate timestampingCertificate(const TestHierarchy& hierarchy) {
    CertificateSpec spec = named("Notar2 Test TSA");
    spec.extendedKeyUsages = {"timeStamping"};
    // RFC 3161 requires this extension to be critical; the refusal test below shows the authority
    // turning away a certificate where it is not.
    spec.criticalExtendedKeyUsage = true;
    return hierarchy.issue(spec);
}

// The trust anchor and the untrusted certificates for `openssl ts -verify`, as files in the
// current folder.
struct VerifierFiles {
    VerifierFiles(const TestHierarchy& hierarchy, const TestCertificate& tsa) {
        // Both paths come from the default initializers of the members, which run before this
        // body.
        writeFile(root, hierarchy.root.pem());
        // The signer's certificate is included as well as the intermediate, because a token made
        // without certReq carries no certificates and the verifier must find the signer here.
        writeFile(untrusted, tsa.pem() + hierarchy.intermediate.pem());
    }
    // `openssl ts -verify -in RESPONSE ...` with the given way of naming what was stamped.
    ProgramRun verify(const std::filesystem::path& response,
                      const std::vector<std::string>& stamped) const {
        std::vector<std::string> argv = {"openssl", "ts", "-verify", "-in", response.string()};
        // The caller's words go in as they are, for example {"-data", path}, {"-queryfile", path}
        // or {"-digest", hex}, so one function serves every way of checking.
        argv.insert(argv.end(), stamped.begin(), stamped.end());
        argv.insert(argv.end(), {"-CAfile", root.string(), "-untrusted", untrusted.string()});
        return runProgram(argv);
    }
    // Made absolute at construction, so a later change of the working folder does not affect
    // verification.
    std::filesystem::path root = std::filesystem::absolute("root.pem");
    std::filesystem::path untrusted = std::filesystem::absolute("untrusted.pem");
};

bool verified(const ProgramRun& run) {
    // Both signs are required: a zero exit code without the success line, or the line with a
    // failing exit code, does not count.
    return run.exitCode == 0 && run.output.find("Verification: OK") != std::string::npos;
}

// Sends four queries to one authority in its normal mode and checks each reply three ways: with
// openssl against the data, with openssl against the query, and field by field through the TS API.
// The authority lives across all cases, so the loop index predicts both its request count and its
// serial numbers.
TEST(SupportTimestampAuthorityTest, TokensThatOpensslAccepts) {
    const ScratchDir scratch;
    const TestHierarchy hierarchy;
    const TestCertificate tsaCertificate = timestampingCertificate(hierarchy);
    const TimestampAuthority tsa(tsaCertificate, {hierarchy.intermediate});
    EXPECT_EQ(tsa.url(), "http://127.0.0.1:" + std::to_string(tsa.port()) + "/tsa");
    EXPECT_EQ(tsa.behaviour(), Behaviour::Normal);
    EXPECT_EQ(tsa.requestCount(), 0);
    EXPECT_TRUE(tsa.lastRequest().empty());

    const VerifierFiles files(hierarchy, tsaCertificate);
    const std::filesystem::path data = scratch.write("data.bin", "what was signed\n");

    // One shape of query. The table mixes the flags so that a token without certificates and one
    // without a nonce each occur.
    struct Case {
        std::string digest;
        int digestNid;
        bool certificates;  // certReq: the signer and chain in the token
        bool nonce;
    };
    const std::vector<Case> cases = {
        {"sha1", NID_sha1, true, true},
        {"sha256", NID_sha256, true, false},
        {"sha384", NID_sha384, false, true},
        {"sha512", NID_sha512, true, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.digest);
        const std::filesystem::path query = scratch.path() / ("query-" + c.digest + ".tsq");
        const std::filesystem::path reply = scratch.path() / ("reply-" + c.digest + ".tsr");
        std::vector<std::string> argv = {"openssl",     "ts",           "-query", "-data",
                                         data.string(), "-" + c.digest, "-out",   query.string()};
        // Certificates must be asked for, whereas openssl adds a nonce unless told not to; hence
        // one option switches on and the other switches off.
        if (c.certificates) {
            argv.push_back("-cert");
        }
        if (!c.nonce) {
            argv.push_back("-no_nonce");
        }
        const ProgramRun made = runProgram(argv);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string queryDer = readFile(query);

        const httplib::Result answer = post(tsa, queryDer);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        ASSERT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), kReplyType);
        writeFile(reply, answer->body);
        // Counted from the authority's start, so the first pass expects 1 and the fourth 4.
        EXPECT_EQ(tsa.requestCount(), static_cast<int>(i + 1));
        EXPECT_EQ(tsa.lastRequest(), std::vector<unsigned char>(queryDer.begin(), queryDer.end()));

        // The data, and the request itself (which also holds its nonce against the token's).
        const ProgramRun byData = files.verify(reply, {"-data", data.string()});
        EXPECT_TRUE(verified(byData)) << byData.output;
        const ProgramRun byQuery = files.verify(reply, {"-queryfile", query.string()});
        EXPECT_TRUE(verified(byQuery)) << byQuery.output;

        const RequestPtr request = parseRequest(queryDer);
        const ResponsePtr response = parseResponse(answer->body);
        ASSERT_TRUE(request && response);
        EXPECT_EQ(
            ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get()))),
            TS_STATUS_GRANTED);
        TS_TST_INFO* info = TS_RESP_get_tst_info(response.get());
        ASSERT_NE(info, nullptr);
        // Serial numbers start at 1 and rise by one with each token, in step with the requests of
        // this loop.
        EXPECT_EQ(decimal(TS_TST_INFO_get_serial(info)), std::to_string(i + 1));
        char policy[80];
        // The final 1 asks for the dotted numeric form, even if OpenSSL knows a name for the
        // policy.
        OBJ_obj2txt(policy, sizeof policy, TS_TST_INFO_get_policy_id(info), 1);
        EXPECT_STREQ(policy, TimestampAuthority::kPolicy);
        EXPECT_EQ(
            OBJ_obj2nid(TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info))->algorithm),
            c.digestNid);
        EXPECT_EQ(decimal(TS_TST_INFO_get_nonce(info)), decimal(TS_REQ_get_nonce(request.get())));
        // Guards the comparison above: two missing nonces would also compare equal, so the query
        // itself must have one exactly when the case says so.
        EXPECT_EQ(TS_REQ_get_nonce(request.get()) != nullptr, c.nonce);

        PKCS7* token = TS_RESP_get_token(response.get());
        ASSERT_NE(token, nullptr);
        // Read directly from the signed data. The stack is null when the token has no
        // certificates, and sk_X509_num answers -1 for a null stack, not 0. Otherwise two are
        // expected, the signer first and then the intermediate; the root is not among them.
        const STACK_OF(X509)* included = token->d.sign->cert;
        EXPECT_EQ(sk_X509_num(included), c.certificates ? 2 : -1);
        if (c.certificates) {
            EXPECT_EQ(X509_cmp(sk_X509_value(included, 0), tsaCertificate.x509()), 0);
            EXPECT_EQ(X509_cmp(sk_X509_value(included, 1), hierarchy.intermediate.x509()), 0);
        }
        PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(token), 0);
        ASSERT_NE(signer, nullptr);
        X509_ALGOR* signerDigest = nullptr;
        PKCS7_SIGNER_INFO_get0_algs(signer, nullptr, &signerDigest, nullptr);
        // The signature's digest is independent of the digest of the stamped data: even the sha1
        // query gets a token signed with SHA-256.
        EXPECT_EQ(OBJ_obj2nid(signerDigest->algorithm), NID_sha256);
    }
}

// Posts the same query again and again while switching the authority's behaviour, so that any
// difference between the answers comes from the behaviour alone. Each reply is held against the
// imprint and nonce taken from the query beforehand.
TEST(SupportTimestampAuthorityTest, BehavioursAnswerWhatTheyPromise) {
    const ScratchDir scratch;
    const TestHierarchy hierarchy;
    const TestCertificate tsaCertificate = timestampingCertificate(hierarchy);
    TimestampAuthority tsa(tsaCertificate, {hierarchy.intermediate});
    const VerifierFiles files(hierarchy, tsaCertificate);
    const std::filesystem::path data = scratch.write("data.bin", "what was signed\n");
    const std::filesystem::path query = scratch.path() / "query.tsq";
    const ProgramRun made = runProgram({"openssl", "ts", "-query", "-data", data.string(),
                                        "-sha256", "-cert", "-out", query.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string queryDer = readFile(query);
    const RequestPtr request = parseRequest(queryDer);
    ASSERT_TRUE(request);
    const std::string askedImprint = imprintOf(TS_REQ_get_msg_imprint(request.get()));
    const std::string askedNonce = decimal(TS_REQ_get_nonce(request.get()));

    struct Case {
        const char* name;
        Behaviour behaviour;
        int status;
        long tsaStatus;  // of the TimeStampResp; -1 when the body is none
    };
    // Stall goes last: its request stays unanswered until the authority is destroyed.
    const std::vector<Case> cases = {
        {"normal", Behaviour::Normal, 200, TS_STATUS_GRANTED},
        {"rejection", Behaviour::Rejection, 200, TS_STATUS_REJECTION},
        {"wrong imprint", Behaviour::WrongImprint, 200, TS_STATUS_GRANTED},
        {"wrong nonce", Behaviour::WrongNonce, 200, TS_STATUS_GRANTED},
        {"garbage", Behaviour::Garbage, 200, -1},
        {"http error", Behaviour::HttpError, 500, -1},
        {"normal again", Behaviour::Normal, 200, TS_STATUS_GRANTED},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Switched while the authority is running. The table ends with Normal once more to show
        // that the faulty modes leave nothing behind.
        tsa.setBehaviour(c.behaviour);
        EXPECT_EQ(tsa.behaviour(), c.behaviour);
        const httplib::Result answer = post(tsa, queryDer);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, c.status);
        // Requests answered with an HTTP error count too: that case is the sixth, and the count
        // must be 6.
        EXPECT_EQ(tsa.requestCount(), static_cast<int>(i + 1));
        if (c.status != 200) {
            continue;
        }
        EXPECT_EQ(answer->get_header_value("Content-Type"), kReplyType);
        const ResponsePtr response = parseResponse(answer->body);
        // Garbage arrives with status 200 and the right content type, so only the parsing can
        // reveal it.
        if (c.tsaStatus == -1) {
            EXPECT_FALSE(response) << "garbage parsed as a TimeStampResp";
            continue;
        }
        ASSERT_TRUE(response);
        const TS_STATUS_INFO* status = TS_RESP_get_status_info(response.get());
        EXPECT_EQ(ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)), c.tsaStatus);

        const std::filesystem::path reply = scratch.path() / "reply.tsr";
        writeFile(reply, answer->body);
        const ProgramRun byQuery = files.verify(reply, {"-queryfile", query.string()});
        // Checking against the query compares imprint and nonce and needs a token, so the
        // rejection and both falsified answers must fail here although their HTTP status is 200.
        EXPECT_EQ(verified(byQuery), c.behaviour == Behaviour::Normal) << byQuery.output;

        TS_TST_INFO* info = TS_RESP_get_tst_info(response.get());
        // A rejection carries a status and a reason but no token, so there is nothing for the
        // later checks to look at.
        if (c.behaviour == Behaviour::Rejection) {
            EXPECT_EQ(info, nullptr);
            EXPECT_EQ(TS_RESP_get_token(response.get()), nullptr);
            EXPECT_EQ(ASN1_BIT_STRING_get_bit(TS_STATUS_INFO_get0_failure_info(status),
                                              TS_INFO_BAD_REQUEST),
                      1);
            continue;
        }
        ASSERT_NE(info, nullptr);
        const std::string imprint = imprintOf(TS_TST_INFO_get_msg_imprint(info));
        // Tested in both directions: the imprint must differ in the wrong-imprint case and must
        // match in the others, including the one with the wrong nonce.
        EXPECT_EQ(imprint == askedImprint, c.behaviour != Behaviour::WrongImprint);
        const std::string nonce = decimal(TS_TST_INFO_get_nonce(info));
        if (c.behaviour == Behaviour::WrongNonce) {
            // The wrong nonce is the asked one plus one, so 41 would come back as 42. The sum is
            // done on a BIGNUM because a nonce may be wider than the built-in integers.
            BignumPtr expected(nullptr);
            BIGNUM* parsed = nullptr;
            // BN_dec2bn allocates the number because `parsed` is null, and returns the count of
            // characters it used, or 0 on failure. `expected` then takes ownership.
            ASSERT_GT(BN_dec2bn(&parsed, askedNonce.c_str()), 0);
            expected.reset(parsed);
            ASSERT_EQ(BN_add_word(expected.get(), 1), 1);
            char* text = BN_bn2dec(expected.get());
            EXPECT_EQ(nonce, text);
            OPENSSL_free(text);
        } else {
            EXPECT_EQ(nonce, askedNonce);
        }
        // Whatever it answers, the token is signed correctly over what it names.
        const ProgramRun byOwnImprint = files.verify(reply, {"-digest", hex(imprint)});
        EXPECT_TRUE(verified(byOwnImprint)) << byOwnImprint.output;
    }

    // No answer ever comes: the client gives up, and the authority still stops at once when
    // it goes out of scope (the test would hang otherwise).
    tsa.setBehaviour(Behaviour::Stall);
    // One second of waiting replaces the default of 30, since this request is expected to run into
    // the timeout.
    const httplib::Result stalled = post(tsa, queryDer, kQueryType, 1);
    EXPECT_FALSE(stalled);
}

// Covers refusals at two stages: the constructor throws for certificates unfit for time-stamping,
// and a running authority turns away requests by content type, by path or by content.
TEST(SupportTimestampAuthorityTest, RefusesWhatItCannotServe) {
    const ScratchDir scratch;
    const TestHierarchy hierarchy;

    // Relying parties accept only a key whose certificate says time-stamping alone, critically.
    struct Case {
        // `accepted` is true only for the first entry; each of the others departs from it in a
        // single property, so a refusal can be traced to that property.
        const char* name;
        std::vector<std::string> usages;
        bool critical;
        bool withKey;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"time-stamping, critical", {"timeStamping"}, true, true, true},
        {"no extended key usage", {}, false, true, false},
        {"time-stamping, not critical", {"timeStamping"}, false, true, false},
        {"time-stamping among others", {"timeStamping", "codeSigning"}, true, true, false},
        {"without private key", {"timeStamping"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateSpec spec = named("Notar2 Test TSA");
        spec.extendedKeyUsages = c.usages;
        spec.criticalExtendedKeyUsage = c.critical;
        TestCertificate certificate = hierarchy.issue(spec);
        if (!c.withKey) {
            // The certificate is still issued with valid usages; only its private key is dropped,
            // leaving the authority nothing to sign with.
            certificate = certificate.withoutKey();
        }
        if (c.accepted) {
            // The temporary authority is created and destroyed within the statement. It gets no
            // chain here, so a suitable certificate with its key is enough to start one.
            EXPECT_NO_THROW(TimestampAuthority{certificate});
        } else {
            EXPECT_THROW(TimestampAuthority{certificate}, std::invalid_argument);
        }
    }

    // Only time-stamp queries at its one address.
    const TimestampAuthority tsa(timestampingCertificate(hierarchy));
    const std::string query = "not a request";
    // The right address with the wrong content type: the answer is 415, whatever the body holds.
    const httplib::Result wrongType = post(tsa, query, "application/octet-stream");
    ASSERT_TRUE(wrongType) << httplib::to_string(wrongType.error());
    EXPECT_EQ(wrongType->status, 415);
    // A client of its own is needed because post() takes the path from the authority's URL and
    // could not reach another one.
    httplib::Client client("http://127.0.0.1:" + std::to_string(tsa.port()));
    const httplib::Result elsewhere = client.Post("/other", query, kQueryType);
    ASSERT_TRUE(elsewhere) << httplib::to_string(elsewhere.error());
    EXPECT_EQ(elsewhere->status, 404);
    // A body that is no request is refused in the protocol, not by HTTP.
    const httplib::Result notDer = post(tsa, query);
    ASSERT_TRUE(notDer) << httplib::to_string(notDer.error());
    EXPECT_EQ(notDer->status, 200);
    // HTTP reports success, so the refusal has to be read from the TimeStampResp: status
    // rejection, with the bit for a bad data format set.
    const ResponsePtr response = parseResponse(notDer->body);
    ASSERT_TRUE(response);
    const TS_STATUS_INFO* status = TS_RESP_get_status_info(response.get());
    EXPECT_EQ(ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)), TS_STATUS_REJECTION);
    EXPECT_EQ(
        ASN1_BIT_STRING_get_bit(TS_STATUS_INFO_get0_failure_info(status), TS_INFO_BAD_DATA_FORMAT),
        1);
    // The query with the wrong content type and the one with the unreadable body are counted; the
    // one sent to "/other" is not.
    EXPECT_EQ(tsa.requestCount(), 2);  // the two at its address
}

}  // namespace
}  // namespace notar2::test
