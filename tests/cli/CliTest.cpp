// notar2 sign and verify, run as a user runs them: round trips for each request kind, exit
// statuses, passwords, missing files and wrong usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FilePermissions.h"
#include "ScratchDir.h"
#include "Verifiers.h"
#include "XadesChecks.h"
#include "httpd/CrlServer.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Puts the tool's path in front, since the first element is the program to run. Tests look for
// error messages as well as normal text in the one output string of the result, so a test that
// must tell the two streams apart uses notar2Split instead.
ProgramRun notar2(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NOTAR2_CLI);
    return runProgram(arguments);
}

// A run with its two streams apart: the shell keeps standard error in a file.
struct SplitRun {
    // Starts at a value no finished process reports, so a struct nobody filled in cannot pass for
    // a success.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool through a shell that sends standard error to .stderr, then reads that file back.
// The shell writes to a relative path and the read goes through the scratch folder, so this works
// only while the current directory is that folder. Each call overwrites the file of the call
// before.
SplitRun notar2Split(const ScratchDir& scratch, std::vector<std::string> arguments) {
    // After -c and its script, the shell takes the next argument as $0 and the rest as $@, so the
    // tool's path must come directly after the script. The quoted "$@" keeps arguments such as
    // 0;X; whole, and exec replaces the shell, so the exit status is the tool's own.
    arguments.insert(arguments.begin(),
                     {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>.stderr", NOTAR2_CLI});
    const ProgramRun run = runProgram(arguments);
    return {run.exitCode, run.output, scratch.read(".stderr")};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The algorithm URIs are spread over three namespaces, and not by digest size: rsa-sha1 and sha1
// are under this one, the newer signature methods and sha384 under xmldsig-more, sha256 and sha512
// under xmlenc. An expected URI built from the wrong prefix fails although the algorithm is right.
constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kDsigMore = "http://www.w3.org/2001/04/xmldsig-more#";
constexpr const char* kXmlEnc = "http://www.w3.org/2001/04/xmlenc#";

class CliTest : public ::testing::Test {
  protected:
    // Every test starts with the hierarchy in the store, one RSA signer in MY and the input files
    // in the scratch folder. The hierarchy goes in first, so that the signer's chain can be
    // completed from the store.
    void SetUp() override {
        hierarchy_.install(store_);
        signer_ = hierarchy_.issue(named("Command Line Signer"));
        store_.addToMy(signer_, "signer");
        // The tool inherits this variable and picks its signing certificate by it. Setting it here
        // for each test also undoes what useSigner left behind in an earlier one, since the
        // environment belongs to the whole process.
        setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
        scratch_.write("doc.xml", "<root><a>alpha</a><b>beta</b></root>");
        scratch_.write("notes.txt", "some notes\n");
        scratch_.write("second.txt", "more notes\n");
        // The line end is not part of the password: this file and the variable TEST_PASSWORD,
        // which has none, stand for the same password, as does hmac.key in the digest test.
        scratch_.write("password", "correct horse\n");
        setenv("TEST_PASSWORD", "correct horse", 1);
    }

  public:
    // A signer of the hierarchy in MY, the one NOTAR2_CERT names from now on.
    TestCertificate useSigner(const CertificateSpec& spec, const std::string& file) {
        // The earlier signers stay in MY; only the variable decides which one signs. A test that
        // wants the first signer again has to set NOTAR2_CERT back to signer_. The method is
        // public because lambdas in the tests call it through a plain CliTest reference, which
        // protected access would not allow.
        const TestCertificate signer = hierarchy_.issue(spec);
        store_.addToMy(signer, file);
        setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);
        return signer;
    }

    // doc.xml's first element signed enveloped into signed.xml, with `options`.
    ProgramRun signFirstElement(const std::vector<std::string>& options) {
        // The node selector counts from 0, so 0;X; is the element a and 1;X; would be b. Each call
        // overwrites signed.xml, so a loop has to finish its checks on one signature before it
        // makes the next.
        std::vector<std::string> sign = {"sign", "-t", "enveloped", "-n", "0;X;", "-o",
                                         "signed.xml"};
        sign.insert(sign.end(), options.begin(), options.end());
        sign.push_back("doc.xml");
        return notar2(sign);
    }

  protected:
    // The order of these members matters: store_ is built from the path of scratch_, and members
    // are initialised in the order they are declared and destroyed in reverse.
    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy hierarchy_;
    // Filled in by SetUp, because issuing it needs the hierarchy.
    TestCertificate signer_;
};

// Signs and then verifies one input per kind of request. A case's verify list holds only what the
// checker must be told again: the password for HMAC signatures, and nothing for certificate ones,
// whose certificate is found without an option.
TEST_F(CliTest, SignAndVerifyRoundTrips) {
    struct Case {
        const char* name;
        std::vector<std::string> sign;
        std::vector<std::string> verify;
    };
    // Used for verifying the password-file case. The variable case repeats its own option, so both
    // ways of giving a password are tried on both commands.
    const std::vector<std::string> password = {"--password-file", "password"};
    const Case kCases[] = {
        {"XML element, enveloped, certificate", {"-t", "enveloped", "-n", "0;X;", "doc.xml"}, {}},
        {"XML element, detached, Ids", {"--nodes=1;X;", "--ids=b1", "doc.xml"}, {}},
        {"file, enveloping, password file",
         {"--type=enveloping", "--password-file", "password", "notes.txt"},
         password},
        {"file, detached, password variable",
         {"--password-env", "TEST_PASSWORD", "notes.txt"},
         {"--password-env", "TEST_PASSWORD"}},
        {"several files, enveloping", {"-t", "enveloping", "notes.txt", "second.txt"}, {}},
        {"XML file whole, detached", {"doc.xml"}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The output name is the same for every case, and ASSERT on the exit status stops the test
        // at a failed signing, so verify cannot pick up the signature of the case before.
        std::vector<std::string> sign = {"sign", "-o", "signed.xml"};
        sign.insert(sign.end(), c.sign.begin(), c.sign.end());
        const ProgramRun signing = notar2(sign);
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        EXPECT_NE(signing.output.find("result: 1"), std::string::npos) << signing.output;

        std::vector<std::string> verify = {"verify"};
        verify.insert(verify.end(), c.verify.begin(), c.verify.end());
        verify.push_back("signed.xml");
        const ProgramRun checking = notar2(verify);
        // The default digest, SHA-1, is no longer acceptable under the default policy.
        EXPECT_EQ(checking.exitCode, 3) << checking.output;
        // Two judgements are checked apart: the signature itself is mathematically valid, while
        // the policy verdict is indeterminate because of the digest. The exit status follows the
        // verdict, which is why a valid signature ends with 3 here.
        EXPECT_NE(checking.output.find("[ ok ] Signature is valid"), std::string::npos)
            << checking.output;
        EXPECT_NE(checking.output.find("INDETERMINATE / CRYPTO_CONSTRAINTS_FAILURE_NO_POE"),
                  std::string::npos)
            << checking.output;
    }
}

// The signed data is fetched from a local server, by sign and again by verify, so the server has
// to live until the last run.
TEST_F(CliTest, SignsAndVerifiesAWebResource) {
    CrlServer server;
    server.serve("page.html", {'<', 'p', '/', '>'});
    // The query is part of the resource's name: the Covers line must give it back in full, with
    // ?lang=en.
    const std::string url = server.url("page.html") + "?lang=en";
    const ProgramRun signing =
        notar2({"sign", "-o", "url.xml", "--password-env", "TEST_PASSWORD", url});
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    const ProgramRun checking = notar2({"verify", "--password-env", "TEST_PASSWORD", "url.xml"});
    EXPECT_EQ(checking.exitCode, 3) << checking.output;  // HMAC-SHA-1
    EXPECT_NE(checking.output.find("Covers: " + url), std::string::npos) << checking.output;
    // The combination is refused with 1, the status of a failed signing, and not with 2 for wrong
    // usage.
    EXPECT_EQ(notar2({"sign", "-t", "enveloping", url}).exitCode, 1) << "URLs are signed detached";
}

// Without -o the signed document goes to standard output.
TEST_F(CliTest, SignsToStandardOutput) {
    const ProgramRun run = notar2({"sign", "--password-env", "TEST_PASSWORD", "notes.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("<ds:Signature"), std::string::npos);
}

// Covers the three ends a write can have: a regular file that cannot be completed, a device that
// refuses the data, and a complete replacement. The previous file is checked for its content after
// the first and for its permissions after the last.
TEST_F(CliTest, AFailedWriteLeavesTheDestinationAsItWas) {
    const auto previous = scratch_.write("signed.xml", "the previous signature");
    fs::permissions(previous, fs::perms(0640));
    // An enveloping signature carries the file inside it, so 8192 bytes of input give an output
    // well over the limit of one 1024-byte block. Bash ignores XFSZ before exec, and an ignored
    // signal stays ignored in the new program: the write then returns an error the tool can
    // report, where the signal would have killed it.
    scratch_.write("long.txt", std::string(8192, 'x'));  // signed, more than the 1 KiB allowed
    // The destination's file system is full: the write fails, the old file stays.
    const ProgramRun full = runProgram(
        {"bash", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", NOTAR2_CLI, "sign", "-t",
         "enveloping", "--password-file", "password", "-o", "signed.xml", "long.txt"});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("notar2: cannot write signed.xml"), std::string::npos);
    EXPECT_EQ(scratch_.read("signed.xml"), "the previous signature");
    // The trailing dot in the searched name matters: signed.xml itself does not contain it, but a
    // temporary name made by adding a suffix, such as signed.xml.tmp, does.
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
        EXPECT_EQ(entry.path().filename().string().find("signed.xml."), std::string::npos)
            << "a temporary file was left: " << entry.path();
    }

    // A device is written in place, and a full one says so.
    const ProgramRun device = notar2({"sign", "-t", "enveloping", "--password-file", "password",
                                      "-o", "/dev/full", "notes.txt"});
    // On Linux every write to /dev/full fails for lack of space, which gives this error without a
    // full disk.
    EXPECT_EQ(device.exitCode, 1) << device.output;
    EXPECT_NE(device.output.find("notar2: cannot write /dev/full"), std::string::npos);

    // A complete write replaces the file and keeps its permissions.
    ASSERT_EQ(notar2({"sign", "-t", "enveloping", "--password-file", "password", "-o", "signed.xml",
                      "notes.txt"})
                  .exitCode,
              0);
    EXPECT_NE(scratch_.read("signed.xml").find("SignatureValue"), std::string::npos);
    // The mode 0640 is unlike the 0644 a new file gets under the common umask of 022, so a
    // replacement that forgot to copy the permissions would show. The mask leaves out the special
    // bits above the nine ordinary ones.
    EXPECT_EQ(fs::status(previous).permissions() & fs::perms::all, fs::perms(0640));
}

// The tool installed where it cannot write, run in a folder it cannot write, with the trace
// switch on and no cache folder to fall back on: the revocation list is fetched but has
// nowhere to go, so the check says it has none, and everything else works.
TEST_F(CliTest, NothingWritableButTheDestination) {
    // The signer's certificate names this server as the place of its revocation list, so the
    // request counts below show when a run really fetched it.
    CrlServer server;
    const std::string crlPath = "ca/intermediate.crl";
    server.serve(crlPath, makeCrl(crlOf(hierarchy_.intermediate)));
    const TestCertificate signer =
        hierarchy_.issue(withPoints(named("Locked Down"), {{server.url(crlPath)}}));
    store_.addToMy(signer, "locked-down");
    setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);

    // The test runs a copy of the tool, because the folder the program lies in must itself be
    // read-only.
    const fs::path program = scratch_.path() / "bin" / "notar2";
    const fs::path work = scratch_.path() / "work";
    fs::create_directories(program.parent_path());
    fs::copy_file(NOTAR2_CLI, program);
    fs::create_directories(work);
    // Everything the two folders need has to be written before their modes change below. The trace
    // switch is put in the folder the tool runs in.
    scratch_.write("work/Notar2DEBUG", "");
    scratch_.write("work/doc.xml", "<root><a>alpha</a></root>");
    fs::create_directories(scratch_.path() / "out");
    // Mode 0555 lets a process list and enter the folder but not create, rename or delete anything
    // in it.
    for (const fs::path& folder : {program.parent_path(), work}) {
        fs::permissions(folder, fs::perms(0555));
    }
    // The tool is started from inside the locked folder, and its cache folder is set to a path
    // below it that does not exist and cannot be created. Mode bits do not bind root, so the
    // command also goes through withFileModesEnforced.
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {"env", "-C", work.string(), "XDG_CACHE_HOME=" + (work / "cache").string(),
                          program.string()});
        return runProgram(withFileModesEnforced(arguments));
    };
    // An absolute path, because the tool runs in the locked work folder and the out folder is the
    // one place where it may write.
    const std::string signature = (scratch_.path() / "out" / "signed.xml").string();

    const ProgramRun signing =
        run({"sign", "--check-crl", "-t", "enveloped", "-o", signature, "-n", "0;X;", "doc.xml"});
    EXPECT_EQ(signing.exitCode, 3) << signing.output;
    EXPECT_NE(signing.output.find("result: -38"), std::string::npos) << signing.output;
    // The list was requested once, so the undecided status comes from having nowhere to keep it
    // and not from a download that was never tried.
    EXPECT_EQ(server.requestCount(crlPath), 1);
    const ProgramRun checking = run({"verify", "--check-crl", signature});
    EXPECT_EQ(checking.exitCode, 3) << checking.output;
    EXPECT_NE(checking.output.find("[ ok ] Signature is valid"), std::string::npos)
        << checking.output;
    EXPECT_NE(checking.output.find("[ ?? ] Certificate revocation status could not be determined"),
              std::string::npos);
    // Verifying asks the server again, since the signing run could not leave a cached list behind:
    // the count goes from 1 to 2.
    EXPECT_EQ(server.requestCount(crlPath), 2);

    for (const fs::path& folder : {program.parent_path(), work}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives entries in no set order, so they are sorted before comparing.
        // Sorting is by byte value, which puts the capital N of Notar2DEBUG before doc.xml in the
        // expected list.
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            folder == work ? std::vector<std::string>{"Notar2DEBUG", "doc.xml"}
                           : std::vector<std::string>{"notar2"};
        EXPECT_EQ(names, expected) << "nothing new in " << folder;
        // Entries can be removed from a folder only while it is writable, so the scratch folder
        // could not be cleared without this. The check before it is an EXPECT, which lets the loop
        // go on to this line after a mismatch.
        fs::permissions(folder, fs::perms(0755));
    }
}

// The profile line and the validation's level agree, up to archive time-stamps, and every
// signature of the document has its lines.
TEST_F(CliTest, VerifyNamesEachSignaturesLevel) {
    // XAdES B with SHA-256 is the base, so that the default policy accepts the signature and exit
    // status 0 can be expected below.
    ASSERT_EQ(
        notar2({"sign", "--xades=b", "-d", "sha256", "-o", "signed.xml", "-n", "0;X;", "doc.xml"})
            .exitCode,
        0);
    const std::string signedEnd = "</xades:SignedProperties>";
    std::string archived = scratch_.read("signed.xml");
    // Must hold before the insertion: with the end tag absent, find would return npos and the
    // computed position would be meaningless.
    ASSERT_NE(archived.find(signedEnd), std::string::npos);
    // Unsigned properties lie outside what the signature covers, so they can be added after
    // signing without changing any digest. They must follow SignedProperties directly, and
    // ArchiveTimeStamp declares its own prefix because it belongs to the 1.4.1 namespace and not
    // to the one of its neighbours.
    archived.insert(
        archived.find(signedEnd) + signedEnd.size(),
        "<xades:UnsignedProperties><xades:UnsignedSignatureProperties><xades:CertificateValues/>"
        "<xades141:ArchiveTimeStamp xmlns:xades141=\"http://uri.etsi.org/01903/v1.4.1#\"/>"
        "</xades:UnsignedSignatureProperties></xades:UnsignedProperties>");
    scratch_.write("archived.xml", archived);
    const ProgramRun run = notar2({"verify", "archived.xml"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "profile: XAdES B-LTA\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "(XAdES-B-LTA): TOTAL-PASSED\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "  Covers: the element /root/a (Id ")) << run.output;
    EXPECT_TRUE(contains(run.output, "  Covers: the signed properties\n")) << run.output;

    // The report on standard output, the other lines on standard error.
    const SplitRun json = notar2Split(scratch_, {"verify", "--report", "json", "archived.xml"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // Searching backwards from position 0 can match only at the very start, so this says the
    // output begins with the brace. A result or warning line printed before the report would break
    // it for a JSON reader.
    EXPECT_EQ(json.out.rfind("{", 0), 0u) << json.out;
    EXPECT_TRUE(contains(json.out, "\"level\": \"XAdES-B-LTA\"")) << json.out;
    EXPECT_TRUE(contains(json.err, "result: 1 (valid)")) << json.err;
    // With --report-output the report goes to the named file, which is why the check below reads
    // report.xml and not the run's output.
    const ProgramRun xml =
        notar2({"verify", "--report=xml", "--report-output", "report.xml", "archived.xml"});
    EXPECT_EQ(xml.exitCode, 0) << xml.output;
    EXPECT_TRUE(contains(scratch_.read("report.xml"), "<ValidationReport ")) << xml.output;

    // All four are refused as wrong usage, with 2. That includes a policy file that cannot be
    // opened, whereas a missing document to verify gives 1.
    for (const auto& [arguments, says] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"verify", "--report=pdf", "archived.xml"}, "--report takes xml or json"},
             {{"verify", "--report-output=r.xml", "archived.xml"}, "needs --report"},
             {{"verify", "--at=yesterday", "archived.xml"}, "is not a time"},
             {{"verify", "--policy=absent.json", "archived.xml"}, "cannot be opened"},
         }) {
        const ProgramRun refused = notar2(arguments);
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_TRUE(contains(refused.output, says)) << refused.output;
    }
}

// Without --check-crl the revocation line stays undecided, marked with question marks, and the
// result is still 1: an unknown revocation status does not make the signature invalid.
TEST_F(CliTest, VerifyPrintsTheFourLines) {
    ASSERT_EQ(notar2({"sign", "-o", "signed.xml", "-n", "0;X;", "doc.xml"}).exitCode, 0);
    const ProgramRun run = notar2({"verify", "signed.xml"});
    EXPECT_EQ(run.exitCode, 3);  // SHA-1
    for (const char* line :
         {"[ ok ] Certificate is time valid", "[ ok ] Certificate chain is complete",
          "[ ok ] Signature is valid",
          "[ ?? ] Certificate revocation status could not be determined", "result: 1 (valid)"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
}

// The statuses seen here are 1 for a signature or file that fails, 2 for a command line that
// cannot be carried out, and 3 where no firm verdict is possible, such as an HMAC signature with
// no password at hand.
TEST_F(CliTest, ExitStatusesTellFailuresApart) {
    ASSERT_EQ(notar2({"sign", "-o", "signed.xml", "-n", "0;X;", "doc.xml"}).exitCode, 0);
    ASSERT_EQ(
        notar2({"sign", "-o", "hmac.xml", "--password-file", "password", "notes.txt"}).exitCode, 0);
    scratch_.write("wrong", "wrong horse\n");
    std::string changed = scratch_.read("signed.xml");
    // Replaces exactly the seven characters from bracket to bracket with seven others, so the XML
    // stays well-formed and only the text of the signed element a differs. The brackets tie the
    // search to element text, and the failure can then come only from the digest.
    changed.replace(changed.find(">alpha<"), 7, ">alphA<");
    scratch_.write("changed.xml", changed);

    // Each case checks a text next to the status, because different failures share one number: a
    // wrong password and a changed document both give 1 and result -12, while every usage error
    // has its own wording.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } kCases[] = {
        {"wrong password", {"verify", "--password-file", "wrong", "hmac.xml"}, 1, "result: -12"},
        {"no password, nobody to ask", {"verify", "hmac.xml"}, 3, "result: -43"},
        {"changed document", {"verify", "changed.xml"}, 1, "result: -12"},
        {"missing document", {"verify", "absent.xml"}, 1, "result: -7"},
        {"missing file to sign",
         {"sign", "-t", "enveloping", "--password-file", "password", "absent.txt"},
         1,
         "absent.txt"},
        {"unknown option", {"sign", "--colour", "notes.txt"}, 2, "unknown option '--colour'"},
        {"unknown type", {"sign", "-t", "sideways", "notes.txt"}, 2, "unknown signature type"},
        {"nothing to sign", {"sign"}, 2, "missing file to sign"},
        {"missing password variable",
         {"sign", "--password-env", "NO_SUCH_VARIABLE", "notes.txt"},
         2,
         "NO_SUCH_VARIABLE"},
        {"unknown command", {"frobnicate"}, 2, "unknown command"},
        {"two documents to verify", {"verify", "a.xml", "b.xml"}, 2, "one document at a time"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = notar2(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }

    // A certificate problem: the intermediate is gone, the signature is still made and valid.
    fs::remove(store_.root() / "CA" / "intermediate.pem");
    // The engine finishes the signature and reports the incomplete chain as a result of its own,
    // so the file exists although the status is not 0. A caller must not take 3 to mean that
    // nothing was written.
    const ProgramRun chain = notar2({"sign", "-o", "partial.xml", "-n", "0;X;", "doc.xml"});
    EXPECT_EQ(chain.exitCode, 3) << chain.output;
    EXPECT_NE(chain.output.find("result: -22 The certificate chain is not complete."),
              std::string::npos)
        << chain.output;
    EXPECT_TRUE(fs::exists(scratch_.path() / "partial.xml"));
    EXPECT_EQ(notar2({"verify", "partial.xml"}).exitCode, 3);
}

// Each case is checked from three sides: the URIs written in the document, an independent check by
// xmlsec1, and the lines verify prints. A wrong algorithm that signing and verifying shared would
// pass the last check but not the first two.
TEST_F(CliTest, DigestChoosesTheAlgorithmsThatVerifyReports) {
    struct Case {
        const char* name;
        std::function<void(CliTest&)> useKey;  // chooses the certificate, or nothing for HMAC
        std::vector<std::string> options;
        std::string signatureMethod;  // the URI the signature names
        std::string digestMethod;
        const char* reported;  // what verify prints for both
    };
    // The inner lambda takes its own copy of the spec, because it runs later, in the loop, when
    // the outer lambda's parameter no longer exists. The common name doubles as the file name in
    // the store.
    const auto certificate = [](CertificateSpec spec) {
        return [spec](CliTest& test) { test.useSigner(spec, spec.commonName); };
    };
    const Case kCases[] = {
        {"RSA, SHA-256",
         certificate(named("Command Line Signer")),
         {"--digest=sha256"},
         std::string(kDsigMore) + "rsa-sha256",
         std::string(kXmlEnc) + "sha256",
         "signature method: rsa-sha256\ndigest method: sha256\n"},
        {"RSA, SHA-384 in capitals",
         certificate(named("Command Line Signer")),
         {"-d", "SHA384"},
         std::string(kDsigMore) + "rsa-sha384",
         std::string(kDsigMore) + "sha384",
         "signature method: rsa-sha384\ndigest method: sha384\n"},
        {"RSA, SHA-512",
         certificate(named("Command Line Signer")),
         {"--digest", "sha512"},
         std::string(kDsigMore) + "rsa-sha512",
         std::string(kXmlEnc) + "sha512",
         "signature method: rsa-sha512\ndigest method: sha512\n"},
        {"P-256, SHA-256",
         certificate(withEllipticKey(named("P-256 Signer"), "P-256")),
         {"--digest=sha256"},
         std::string(kDsigMore) + "ecdsa-sha256",
         std::string(kXmlEnc) + "sha256",
         "signature method: ecdsa-sha256\ndigest method: sha256\n"},
        {"P-384, SHA-384",
         certificate(withEllipticKey(named("P-384 Signer"), "P-384")),
         {"--digest=sha384"},
         std::string(kDsigMore) + "ecdsa-sha384",
         std::string(kDsigMore) + "sha384",
         "signature method: ecdsa-sha384\ndigest method: sha384\n"},
        {"P-521, SHA-512",
         certificate(withEllipticKey(named("P-521 Signer"), "P-521")),
         {"--digest=sha512"},
         std::string(kDsigMore) + "ecdsa-sha512",
         std::string(kXmlEnc) + "sha512",
         "signature method: ecdsa-sha512\ndigest method: sha512\n"},
        {"HMAC, SHA-256",
         nullptr,
         {"--digest=sha256", "--password-file", "password"},
         std::string(kDsigMore) + "hmac-sha256",
         std::string(kXmlEnc) + "sha256",
         "signature method: hmac-sha256\ndigest method: sha256\n"},
    };
    scratch_.write("root.pem", hierarchy_.root.pem());
    scratch_.write("intermediate.pem", hierarchy_.intermediate.pem());
    // Written without a line end, unlike the password file: xmlsec1 uses the bytes of the key file
    // as they are, so a newline would become part of the HMAC key and the check would fail.
    scratch_.write("hmac.key", "correct horse");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty std::function converts to false, which is how the HMAC case, with nullptr in
        // that place, is told apart. Calling it would throw, hence the test before the call.
        const bool hmac = !c.useKey;
        if (!hmac) {
            c.useKey(*this);
        }
        const ProgramRun signing = signFirstElement(c.options);
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        const std::string document = scratch_.read("signed.xml");
        EXPECT_TRUE(contains(document, "<ds:SignatureMethod Algorithm=\"" + c.signatureMethod))
            << document;
        EXPECT_TRUE(contains(document, "<ds:DigestMethod Algorithm=\"" + c.digestMethod))
            << document;

        // With no DTD, xmlsec1 cannot know which attribute is an ID. It has to be told that Id on
        // the element a is one, or the signature's reference to that element cannot be resolved.
        std::vector<std::string> options = {"--id-attr:Id", "a"};
        if (hmac) {
            options.insert(options.end(), {"--hmackey", "hmac.key"});
        } else {
            // The root is the trust anchor, while the intermediate is handed over only as material
            // for building the chain.
            options.insert(options.end(),
                           {"--trusted-pem", "root.pem", "--untrusted-pem", "intermediate.pem"});
        }
        const ProgramRun xmlsec = xmlsecVerify(scratch_.path() / "signed.xml", options);
        EXPECT_EQ(xmlsec.exitCode, 0) << xmlsec.output;

        std::vector<std::string> verify = {"verify", "signed.xml"};
        if (hmac) {
            // Inserting after the first element puts the options between the command and the
            // document, giving verify --password-file password signed.xml.
            verify.insert(verify.begin() + 1, {"--password-file", "password"});
        }
        const SplitRun checking = notar2Split(scratch_, verify);
        EXPECT_EQ(checking.exitCode, 0) << checking.out << checking.err;
        // The expected text joins the result line and the algorithm lines, so it also fixes their
        // order and that nothing is printed between them.
        EXPECT_TRUE(contains(checking.out, std::string("result: 1 (valid)\n") + c.reported))
            << checking.out;
        EXPECT_EQ(checking.err, "");
    }
}

TEST_F(CliTest, Sha1SignsAsWithoutTheOptionAndVerifyWarnsAboutIt) {
    ASSERT_EQ(
        notar2({"sign", "-t", "enveloped", "-n", "0;X;", "-o", "plain.xml", "doc.xml"}).exitCode,
        0);
    ASSERT_EQ(notar2({"sign", "--digest=sha1", "-t", "enveloped", "-n", "0;X;", "-o", "sha1.xml",
                      "doc.xml"})
                  .exitCode,
              0);
    const std::string plain = scratch_.read("plain.xml");
    // Byte equality can be asked for because RSA with PKCS #1 v1.5 gives the same signature for
    // the same input and a plain signature holds no signing time. The same comparison would fail
    // with ECDSA or PSS, which use fresh random values.
    EXPECT_EQ(scratch_.read("sha1.xml"), plain);
    EXPECT_TRUE(contains(plain, std::string("Algorithm=\"") + kDsig + "rsa-sha1\""));

    const SplitRun checking = notar2Split(scratch_, {"verify", "plain.xml"});
    EXPECT_EQ(checking.exitCode, 3) << checking.out << checking.err;
    EXPECT_TRUE(contains(checking.out,
                         "result: 1 (valid)\nsignature method: rsa-sha1\n"
                         "digest method: sha1\n"))
        << checking.out;
    // The two streams are compared separately: the report goes to standard output and the warnings
    // to standard error, one for the signature method and one for the digest method, in that
    // order.
    EXPECT_EQ(checking.err,
              "notar2: warning: the signature method rsa-sha1 rests on a weak digest\n"
              "notar2: warning: the digest method sha1 is weak\n");

    // A pipe is left whole to the engine, which can read it once only: no report then.
    const ProgramRun piped =
        runProgram({"bash", "-c", "exec \"$0\" verify <(cat plain.xml)", NOTAR2_CLI});
    // The status and the result line match those for the file, so the engine received the whole
    // document through the pipe; only the algorithm lines are absent.
    EXPECT_EQ(piped.exitCode, 3) << piped.output;
    EXPECT_TRUE(contains(piped.output, "result: 1 (valid)")) << piped.output;
    EXPECT_FALSE(contains(piped.output, "signature method:")) << piped.output;

    // sign() refuses an elliptic-curve key, and says how it signs.
    useSigner(withEllipticKey(named("Curved Signer")), "curved");
    // No --digest is given, so the default SHA-1 applies, and that is what the elliptic-curve key
    // is refused for. Further down the same key signs with --digest=sha256.
    const SplitRun refused =
        notar2Split(scratch_, {"sign", "-t", "enveloped", "-n", "0;X;", "doc.xml"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(contains(refused.err, "result: -5 ")) << refused.err;
    EXPECT_TRUE(contains(refused.err,
                         "hint: a certificate with an elliptic-curve key signs with "
                         "--digest=sha256"))
        << refused.err;

    // An ECDSA signature already in the document, after the element now signed, is not
    // taken for the new one.
    ASSERT_EQ(notar2({"sign", "--digest=sha256", "-t", "enveloped", "-n", "1;X;", "-o", "ec.xml",
                      "doc.xml"})
                  .exitCode,
              0);
    // Goes back to the RSA signer from SetUp. The default SHA-1 signing of a must now succeed in a
    // document where b already carries an ECDSA signature, and the output must name rsa-sha1 for
    // the new one.
    setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
    const SplitRun rsa = notar2Split(scratch_, {"sign", "-t", "enveloped", "-n", "0;X;", "ec.xml"});
    EXPECT_EQ(rsa.exitCode, 0) << rsa.err;
    EXPECT_TRUE(contains(rsa.out, std::string("Algorithm=\"") + kDsig + "rsa-sha1\""));
}

// --signature-scheme=pss signs with RSASSA-PSS, which xmlsec1 does not check: pss_verify.py
// does; verify names the method, and warns when SHA-1 is its digest.  pkcs1 is the default.
TEST_F(CliTest, SignatureSchemeChoosesRsaPss) {
    // The second case writes the scheme in capitals and its options as separate words, so case and
    // both spellings of an option are covered along with the methods.
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* method;    // fragment of the SignatureMethod URI
        const char* reported;  // what verify prints
        const char* warning;   // what verify warns
    } kCases[] = {
        {"pss sha256",
         {"--signature-scheme=pss", "--digest=sha256"},
         "2007/05/xmldsig-more#sha256-rsa-MGF1",
         "signature method: sha256-rsa-MGF1\ndigest method: sha256\n",
         ""},
        {"PSS sha512",
         {"--signature-scheme", "PSS", "-d", "sha512"},
         "2007/05/xmldsig-more#sha512-rsa-MGF1",
         "signature method: sha512-rsa-MGF1\ndigest method: sha512\n",
         ""},
        {"pss sha1",
         {"--signature-scheme=pss"},
         "2007/05/xmldsig-more#sha1-rsa-MGF1",
         "signature method: sha1-rsa-MGF1\ndigest method: sha1\n",
         "notar2: warning: the signature method sha1-rsa-MGF1 rests on a weak digest\n"
         "notar2: warning: the digest method sha1 is weak\n"},
        {"pkcs1",
         {"--signature-scheme=pkcs1", "--digest=sha256"},
         "2001/04/xmldsig-more#rsa-sha256",
         "signature method: rsa-sha256\ndigest method: sha256\n",
         ""},
    };
    // The PSS checker is given the signer's certificate directly, while xmlsec1 builds the chain
    // from the root and the intermediate.
    scratch_.write("signer.pem", signer_.pem());
    scratch_.write("root.pem", hierarchy_.root.pem());
    scratch_.write("intermediate.pem", hierarchy_.intermediate.pem());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ProgramRun signing = signFirstElement(c.options);
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        const std::string document = scratch_.read("signed.xml");
        EXPECT_TRUE(contains(document, c.method)) << document;
        // The mask function's name appears in the PSS method URIs and not in the PKCS #1 one, so
        // the expected URI also decides which independent checker runs.
        const bool pss = contains(c.method, "MGF1");
        const ProgramRun independent =
            pss ? pssVerify(scratch_.path() / "signed.xml", scratch_.path() / "signer.pem")
                : xmlsecVerify(scratch_.path() / "signed.xml",
                               {"--id-attr:Id", "a", "--trusted-pem", "root.pem", "--untrusted-pem",
                                "intermediate.pem"});
        EXPECT_EQ(independent.exitCode, 0) << independent.output;

        const SplitRun checking = notar2Split(scratch_, {"verify", "signed.xml"});
        // SHA-1 is no longer acceptable under the default policy.
        EXPECT_EQ(checking.exitCode, contains(c.reported, "sha1") ? 3 : 0)
            << checking.out << checking.err;
        EXPECT_TRUE(contains(checking.out, std::string("result: 1 (valid)\n") + c.reported))
            << checking.out;
        // Compared for equality, so the SHA-256 and SHA-512 cases also prove that no warning is
        // printed for them.
        EXPECT_EQ(checking.err, c.warning);
    }

    // The first two are caught while reading the command line and give 2. The last one is well
    // formed, but a password makes an HMAC, which has no RSA padding to choose, so it ends as a
    // failed signing with 1.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* said;
    } kRefusals[] = {
        {"unknown scheme",
         {"sign", "--signature-scheme=pss-sha256", "notes.txt"},
         2,
         "unknown signature scheme 'pss-sha256' (pkcs1 or pss)"},
        {"no scheme", {"sign", "notes.txt", "--signature-scheme"}, 2, "needs an argument"},
        {"password",
         {"sign", "--signature-scheme=pss", "--password-file", "password", "notes.txt"},
         1,
         "result: -48 "},
    };
    for (const auto& r : kRefusals) {
        SCOPED_TRACE(r.name);
        const ProgramRun run = notar2(r.arguments);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
        EXPECT_TRUE(contains(run.output, r.said)) << run.output;
    }
    EXPECT_TRUE(contains(notar2({"sign", "--help"}).output, "--signature-scheme=SCHEME"));
}

TEST_F(CliTest, UnknownDigestIsRefusedBeforeTheEngineIsLoaded) {
    // The engine writes its trace to Debug.txt when it is loaded with Notar2DEBUG here.
    scratch_.write("Notar2DEBUG", "");
    // The first element spells out its type because the list's element type is deduced from it;
    // nested braces alone would give the compiler nothing to deduce from.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"sign", "--digest=md5", "notes.txt"},
          {"sign", "-d", "sha-256", "notes.txt"},
          {"sign", "notes.txt", "--digest"}}) {
        SCOPED_TRACE(arguments[1]);
        const ProgramRun run = notar2(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        // When --digest is the last word its value is missing, which has a message of its own. The
        // other two name a digest that is not known: sha-256 with a hyphen is not accepted as
        // sha256.
        EXPECT_TRUE(contains(
            run.output, arguments.back() == "--digest" ? "needs an argument" : "unknown digest"))
            << run.output;
        EXPECT_FALSE(scratch_.exists("Debug.txt"));
    }
    // The counterpart to the loop above: a good command line in the same folder must produce the
    // trace. Without this, the absence of Debug.txt would also be seen if tracing were not working
    // at all.
    ASSERT_EQ(
        notar2({"sign", "--digest=sha256", "-o", "signed.xml", "-n", "0;X;", "doc.xml"}).exitCode,
        0);
    EXPECT_TRUE(scratch_.exists("Debug.txt")) << "the trace is how the test sees the engine";

    const ProgramRun help = notar2({"sign", "--help"});
    EXPECT_TRUE(contains(help.output, "-d, --digest=NAME")) << help.output;
    EXPECT_TRUE(contains(help.output, "sha1 (default), sha256, sha384 or sha512")) << help.output;
}

// Signature documents written by hand: what verify reads from them, whatever the engine then
// says about the signature.
TEST_F(CliTest, VerifyReportsTheAlgorithmsOfTheFirstSignatureOnly) {
    const std::string signedInfoEnd = "<SignatureValue>AA==</SignatureValue></Signature>";
    // The algorithm lines depend on reading SignedInfo to its end. In the malformed case the
    // SignatureMethod comes before the error, yet nothing is reported. In the entity case each
    // level repeats the one below ten times: a is 10 characters, b 100, c 1,000, and f reaches
    // 1,000,000, so the run must end with a result and no algorithm lines.
    struct Case {
        const char* name;
        std::string document;
        const char* reported;  // "": no algorithm lines
        const char* warnings;
    };
    // A Signature is recognised by its namespace and not by its prefix. Digests are listed once
    // each in order of first use, so sha256, sha512, sha256 becomes "sha256, sha512"; the
    // manifest's sha1 lies outside SignedInfo and causes no warning. A known URI is shortened to
    // its algorithm name, an unknown one such as urn:example:method is printed whole. A later
    // signature adds neither lines nor warnings.
    const Case kCases[] = {
        {"default namespace, two digests, a manifest's left out",
         std::string("<Signature xmlns=\"") + kDsig +
             "\"><SignedInfo><CanonicalizationMethod Algorithm=\"" + kDsig +
             "c14n\"/><SignatureMethod Algorithm=\"" + kDsigMore +
             "rsa-sha256\"/><Reference URI=\"#a\"><DigestMethod Algorithm=\"" + kXmlEnc +
             "sha256\"/><DigestValue>AA==</DigestValue></Reference><Reference URI=\"#b\">"
             "<DigestMethod Algorithm=\"" +
             kXmlEnc + "sha512\"/><DigestValue>AA==</DigestValue></Reference>" +
             "<Reference URI=\"#c\"><DigestMethod Algorithm=\"" + kXmlEnc +
             "sha256\"/><DigestValue>AA==</DigestValue></Reference></SignedInfo>"
             "<SignatureValue>AA==</SignatureValue><Object><Manifest><Reference URI=\"#d\">"
             "<DigestMethod Algorithm=\"" +
             kDsig +
             "sha1\"/><DigestValue>AA==</DigestValue></Reference></Manifest></Object>"
             "</Signature>",
         "signature method: rsa-sha256\ndigest method: sha256, sha512\n", ""},
        {"another prefix, after a Signature of another namespace",
         std::string("<doc xmlns:s=\"urn:example:other\" xmlns:dsig=\"") + kDsig +
             "\"><s:Signature><s:SignedInfo><s:SignatureMethod Algorithm=\"urn:other\"/>"
             "</s:SignedInfo></s:Signature><dsig:Signature><dsig:SignedInfo>"
             "<dsig:SignatureMethod Algorithm=\"" +
             kDsig + "rsa-sha1\"/><dsig:Reference URI=\"\"><dsig:DigestMethod Algorithm=\"" +
             kDsig + "sha1\"/></dsig:Reference></dsig:SignedInfo></dsig:Signature></doc>",
         "signature method: rsa-sha1\ndigest method: sha1\n",
         "notar2: warning: the signature method rsa-sha1 rests on a weak digest\n"
         "notar2: warning: the digest method sha1 is weak\n"},
        {"two signatures, and algorithms of nobody's namespaces",
         std::string("<doc><Signature xmlns=\"") + kDsig +
             "\"><SignedInfo><SignatureMethod Algorithm=\"urn:example:method\"/><Reference>"
             "<DigestMethod Algorithm=\"" +
             kDsigMore + "sha384\"/></Reference></SignedInfo>" + signedInfoEnd +
             "<Signature xmlns=\"" + kDsig + "\"><SignedInfo><SignatureMethod Algorithm=\"" +
             kDsig + "rsa-sha1\"/></SignedInfo>" + signedInfoEnd + "</doc>",
         "signature method: urn:example:method\ndigest method: sha384\n", ""},
        {"no signature", "<doc><Signature/></doc>", "", ""},
        {"not well-formed before the end of SignedInfo",
         std::string("<Signature xmlns=\"") + kDsig +
             "\"><SignedInfo><SignatureMethod "
             "Algorithm=\"" +
             kDsig + "rsa-sha1\"/></Reference></SignedInfo></Signature>",
         "", ""},
        {"entities built to explode",
         "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;"
         "&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;"
         "&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><doc>&f;"
         "</doc>",
         "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        scratch_.write("hand.xml", c.document);
        const SplitRun run = notar2Split(scratch_, {"verify", "hand.xml"});
        // Nothing verifies: failed, or undecided where the document names no key.
        EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 3) << run.out << run.err;
        const std::size_t result = run.out.find("result: ");
        ASSERT_NE(result, std::string::npos) << run.out;
        const std::size_t method = run.out.find("signature method: ");
        // An empty expectation is a check too: the lines must be absent, while the result line has
        // to be there in every case.
        if (*c.reported == '\0') {
            EXPECT_EQ(method, std::string::npos) << run.out;
        } else {
            EXPECT_GT(method, result) << run.out;
            // Cuts the output to the length of the expected text and compares from the first
            // algorithm line on, so whatever verify prints afterwards does not matter here.
            EXPECT_EQ(run.out.substr(method, std::strlen(c.reported)), c.reported) << run.out;
        }
        EXPECT_EQ(run.err, c.warnings);
    }
}

TEST_F(CliTest, XadesSignaturesThatIndependentCheckersAccept) {
    // Declared outside the loop, so the authority answers for all cases and its certificate is at
    // hand for the OpenSSL check.
    const HierarchyTimestamping timestamping(hierarchy_);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* profile;
        bool stamped;
    };
    const Case kCases[] = {
        {"B-B", {"--xades=b"}, "profile: XAdES B-B\n", false},
        {"B-T",
         {"--xades", "T", "--tsa", timestamping.authority.url()},
         "profile: XAdES B-T\n",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The authority counts over the whole test, so the difference is what counts: B-B must add
        // 0 requests and B-T exactly 1.
        const int requestsBefore = timestamping.authority.requestCount();
        std::vector<std::string> sign = {
            "sign", "-t", "enveloped", "-n", "0;X;", "--digest=sha256", "-o", "signed.xml"};
        sign.insert(sign.end(), c.options.begin(), c.options.end());
        sign.push_back("doc.xml");
        const ProgramRun signing = notar2(sign);
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        EXPECT_EQ(timestamping.authority.requestCount(), requestsBefore + (c.stamped ? 1 : 0));
        const std::string document = scratch_.read("signed.xml");
        EXPECT_TRUE(contains(document, "QualifyingProperties")) << document;

        const ProgramRun xmlsec =
            xmlsecVerifyXades(scratch_.path() / "signed.xml", hierarchy_, {"a"});
        EXPECT_EQ(xmlsec.exitCode, 0) << xmlsec.output;
        // Only B-T holds a token to check. OpenSSL judges it apart from xmlsec1, which verifies
        // the signature itself.
        if (c.stamped) {
            const ProgramRun token = opensslVerifyTimestamp(scratch_.path() / "signed.xml",
                                                            hierarchy_, timestamping.certificate);
            EXPECT_TRUE(timestampVerified(token)) << token.output;
        }

        const SplitRun checking = notar2Split(scratch_, {"verify", "signed.xml"});
        EXPECT_EQ(checking.exitCode, 0) << checking.out << checking.err;
        const std::size_t profile = checking.out.find(c.profile);
        ASSERT_NE(profile, std::string::npos) << checking.out;
        // Everything from the profile line on. The searches below begin with a line end, so they
        // match only at the start of a line after the profile, and 20 is the century of the
        // printed year.
        const std::string facts = checking.out.substr(profile);
        EXPECT_TRUE(contains(facts, "\nsigning time: 20")) << facts;
        EXPECT_TRUE(
            contains(facts,
                     "\nsigning certificate: SigningCertificateV2 names the certificate that "
                     "verified\n"))
            << facts;
        // Comparing with the flag checks both directions: the time-stamp lines must be there for
        // B-T and must be missing for B-B.
        EXPECT_EQ(contains(facts, std::string("\ntime-stamp: 20")), c.stamped) << facts;
        EXPECT_EQ(contains(facts, std::string(" from ") + kTimestampingSubject + "\n"), c.stamped)
            << facts;
        EXPECT_EQ(checking.err, "");
    }

    // A plain signature has no XAdES lines.
    ASSERT_EQ(notar2({"sign", "-t", "enveloped", "-n", "0;X;", "-d", "sha256", "-o", "plain.xml",
                      "doc.xml"})
                  .exitCode,
              0);
    const ProgramRun plain = notar2({"verify", "plain.xml"});
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_FALSE(contains(plain.output, "profile:")) << plain.output;
}

// Status 2 marks combinations refused from the options alone, and 1 those that only fail once
// signing is under way. An empty --tsa= counts as no address, so it gives the same message as
// leaving the option out.
TEST_F(CliTest, XadesOptionsThatCannotGoTogether) {
    const std::string tsa = "http://127.0.0.1:9/tsa";
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* says;
    };
    const Case kCases[] = {
        {{"--xades=t"}, 2, "--xades=t needs the time-stamping authority's --tsa=URL"},
        {{"--xades=t", "--tsa="}, 2, "--xades=t needs"},
        {{"--tsa", tsa}, 2, "--tsa is for --xades=t only"},
        {{"--xades=b", "--tsa", tsa}, 2, "--tsa is for --xades=t only"},
        {{"--xades=bt"}, 2, "unknown XAdES level 'bt'"},
        // Only a certificate key signs XAdES: the engine refuses a password before asking it.
        {{"--xades=b", "--password-file", "password"},
         1,
         "result: -53 XAdES needs a certificate key"},
        // Nothing answers on the discard port.
        {{"--xades=t", "--tsa", tsa}, 1, "result: -55 "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        std::vector<std::string> sign = {"sign", "-t", "enveloped", "-n",
                                         "0;X;", "-o", "signed.xml"};
        sign.insert(sign.end(), c.options.begin(), c.options.end());
        sign.push_back("doc.xml");
        const ProgramRun run = notar2(sign);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(contains(run.output, c.says)) << run.output;
        // No case may create the output file, whichever stage refused it. One scratch folder
        // serves all the cases, so a file left by any of them would be noticed here.
        EXPECT_FALSE(scratch_.exists("signed.xml"));
    }
}

// Asking for help or the version is a success with status 0, unlike the usage errors, which give
// 2. Help is tried for the tool as a whole and for each command, in the long and the short form.
TEST_F(CliTest, HelpAndVersion) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"sign", "--help"}, {"verify", "-h"}, {"version"}}) {
        const ProgramRun run = notar2(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(arguments[0] == "version" ? "Notar 2.0 " : "Usage: notar2"),
                  std::string::npos)
            << run.output;
    }
}

// A signature that carries an expired certificate before the signer's: the engine judges and
// verifies with the one SigningCertificateV2 names, and the report says so.
TEST_F(CliTest, VerifyReportsTheSignerNamedAmongSeveralCertificates) {
    ASSERT_EQ(notar2({"sign", "-t", "enveloped", "-n", "0;X;", "--digest=sha256", "--xades=b", "-o",
                      "signed.xml", "doc.xml"})
                  .exitCode,
              0);
    // Valid from two days ago until one day ago, so it has expired by now. It comes from the same
    // hierarchy as the real signer, which leaves its dates and its key as what sets it apart.
    const TestCertificate other = hierarchy_.issue(validFor(named("Other"), -2 * kDay, -kDay));
    std::string document = scratch_.read("signed.xml");
    // Finds the first certificate, so the insertion puts the expired one in front of the signer's.
    // The certificates in KeyInfo are not covered by this signature, so adding one leaves every
    // digest as it was.
    const auto at = document.find("<ds:X509Certificate>");
    ASSERT_NE(at, std::string::npos) << document;
    document.insert(at, "<ds:X509Certificate>" + other.base64Der() + "</ds:X509Certificate>");
    scratch_.write("signed.xml", document);

    const SplitRun checking = notar2Split(scratch_, {"verify", "signed.xml"});
    // Status 0 depends on the right choice: the first certificate in the document has another key,
    // with which the signature would not verify, and its dates would count against it.
    EXPECT_EQ(checking.exitCode, 0) << checking.out << checking.err;
    EXPECT_TRUE(contains(checking.out, "result: 1 (valid)\n")) << checking.out;
    EXPECT_TRUE(contains(checking.out,
                         "\nsigning certificate: SigningCertificateV2 names the certificate that "
                         "verified\n"))
        << checking.out;
}

}  // namespace
}  // namespace notar2::test
