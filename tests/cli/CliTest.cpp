// notar2 sign and verify, run as a user runs them: round trips for each request kind, exit
// statuses, passwords, missing files and wrong usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilePermissions.h"
#include "ScratchDir.h"
#include "Verifiers.h"
#include "httpd/CrlServer.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

ProgramRun notar2(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NOTAR2_CLI);
    return runProgram(arguments);
}

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hierarchy_.install(store_);
        signer_ = hierarchy_.issue(named("Command Line Signer"));
        store_.addToMy(signer_, "signer");
        setenv("NOTAR2_CERT", signer_.thumbprintHex().c_str(), 1);
        scratch_.write("doc.xml", "<root><a>alpha</a><b>beta</b></root>");
        scratch_.write("notes.txt", "some notes\n");
        scratch_.write("second.txt", "more notes\n");
        scratch_.write("password", "correct horse\n");
        setenv("TEST_PASSWORD", "correct horse", 1);
    }

    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    TestHierarchy hierarchy_;
    TestCertificate signer_;
};

TEST_F(CliTest, SignAndVerifyRoundTrips) {
    struct Case {
        const char* name;
        std::vector<std::string> sign;
        std::vector<std::string> verify;
    };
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
        std::vector<std::string> sign = {"sign", "-o", "signed.xml"};
        sign.insert(sign.end(), c.sign.begin(), c.sign.end());
        const ProgramRun signing = notar2(sign);
        ASSERT_EQ(signing.exitCode, 0) << signing.output;
        EXPECT_NE(signing.output.find("result: 1"), std::string::npos) << signing.output;

        std::vector<std::string> verify = {"verify"};
        verify.insert(verify.end(), c.verify.begin(), c.verify.end());
        verify.push_back("signed.xml");
        const ProgramRun checking = notar2(verify);
        EXPECT_EQ(checking.exitCode, 0) << checking.output;
        EXPECT_NE(checking.output.find("[ ok ] Signature is valid"), std::string::npos)
            << checking.output;
    }
}

TEST_F(CliTest, SignsAndVerifiesAWebResource) {
    CrlServer server;
    server.serve("page.html", {'<', 'p', '/', '>'});
    const std::string url = server.url("page.html") + "?lang=en";
    const ProgramRun signing =
        notar2({"sign", "-o", "url.xml", "--password-env", "TEST_PASSWORD", url});
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    const ProgramRun checking = notar2({"verify", "--password-env", "TEST_PASSWORD", "url.xml"});
    EXPECT_EQ(checking.exitCode, 0) << checking.output;
    EXPECT_EQ(notar2({"sign", "-t", "enveloping", url}).exitCode, 1) << "URLs are signed detached";
}

TEST_F(CliTest, SignsToStandardOutput) {
    const ProgramRun run = notar2({"sign", "--password-env", "TEST_PASSWORD", "notes.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("<ds:Signature"), std::string::npos);
}

TEST_F(CliTest, AFailedWriteLeavesTheDestinationAsItWas) {
    const auto previous = scratch_.write("signed.xml", "the previous signature");
    fs::permissions(previous, fs::perms(0640));
    scratch_.write("long.txt", std::string(8192, 'x'));  // signed, more than the 1 KiB allowed
    // The destination's file system is full: the write fails, the old file stays.
    const ProgramRun full = runProgram(
        {"bash", "-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", NOTAR2_CLI, "sign", "-t",
         "enveloping", "--password-file", "password", "-o", "signed.xml", "long.txt"});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("notar2: cannot write signed.xml"), std::string::npos);
    EXPECT_EQ(scratch_.read("signed.xml"), "the previous signature");
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
        EXPECT_EQ(entry.path().filename().string().find("signed.xml."), std::string::npos)
            << "a temporary file was left: " << entry.path();
    }

    // A device is written in place, and a full one says so.
    const ProgramRun device = notar2({"sign", "-t", "enveloping", "--password-file", "password",
                                      "-o", "/dev/full", "notes.txt"});
    EXPECT_EQ(device.exitCode, 1) << device.output;
    EXPECT_NE(device.output.find("notar2: cannot write /dev/full"), std::string::npos);

    // A complete write replaces the file and keeps its permissions.
    ASSERT_EQ(notar2({"sign", "-t", "enveloping", "--password-file", "password", "-o", "signed.xml",
                      "notes.txt"})
                  .exitCode,
              0);
    EXPECT_NE(scratch_.read("signed.xml").find("SignatureValue"), std::string::npos);
    EXPECT_EQ(fs::status(previous).permissions() & fs::perms::all, fs::perms(0640));
}

// The tool installed where it cannot write, run in a folder it cannot write, with the trace
// switch on and no cache folder to fall back on: the revocation list is fetched but has
// nowhere to go, so the check says it has none, and everything else works.
TEST_F(CliTest, NothingWritableButTheDestination) {
    CrlServer server;
    const std::string crlPath = "ca/intermediate.crl";
    server.serve(crlPath, makeCrl(crlOf(hierarchy_.intermediate)));
    const TestCertificate signer =
        hierarchy_.issue(withPoints(named("Locked Down"), {{server.url(crlPath)}}));
    store_.addToMy(signer, "locked-down");
    setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);

    const fs::path program = scratch_.path() / "bin" / "notar2";
    const fs::path work = scratch_.path() / "work";
    fs::create_directories(program.parent_path());
    fs::copy_file(NOTAR2_CLI, program);
    fs::create_directories(work);
    scratch_.write("work/Notar2DEBUG", "");
    scratch_.write("work/doc.xml", "<root><a>alpha</a></root>");
    fs::create_directories(scratch_.path() / "out");
    for (const fs::path& folder : {program.parent_path(), work}) {
        fs::permissions(folder, fs::perms(0555));
    }
    const auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {"env", "-C", work.string(), "XDG_CACHE_HOME=" + (work / "cache").string(),
                          program.string()});
        return runProgram(withFileModesEnforced(arguments));
    };
    const std::string signature = (scratch_.path() / "out" / "signed.xml").string();

    const ProgramRun signing = run({"sign", "--check-crl", "-t", "enveloped", "-o", signature, "-n", "0;X;", "doc.xml"});
    EXPECT_EQ(signing.exitCode, 3) << signing.output;
    EXPECT_NE(signing.output.find("result: -38"), std::string::npos) << signing.output;
    EXPECT_EQ(server.requestCount(crlPath), 1);
    const ProgramRun checking = run({"verify", "--check-crl", signature});
    EXPECT_EQ(checking.exitCode, 3) << checking.output;
    EXPECT_NE(checking.output.find("[ ok ] Signature is valid"), std::string::npos)
        << checking.output;
    EXPECT_NE(checking.output.find("[ ?? ] Certificate revocation status could not be determined"),
              std::string::npos);
    EXPECT_EQ(server.requestCount(crlPath), 2);

    for (const fs::path& folder : {program.parent_path(), work}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            folder == work ? std::vector<std::string>{"Notar2DEBUG", "doc.xml"}
                           : std::vector<std::string>{"notar2"};
        EXPECT_EQ(names, expected) << "nothing new in " << folder;
        fs::permissions(folder, fs::perms(0755));
    }
}

TEST_F(CliTest, VerifyPrintsTheFourLines) {
    ASSERT_EQ(notar2({"sign", "-o", "signed.xml", "-n", "0;X;", "doc.xml"}).exitCode, 0);
    const ProgramRun run = notar2({"verify", "signed.xml"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* line :
         {"[ ok ] Certificate is time valid", "[ ok ] Certificate chain is complete",
          "[ ok ] Signature is valid",
          "[ ?? ] Certificate revocation status could not be determined", "result: 1 (valid)"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
}

TEST_F(CliTest, ExitStatusesTellFailuresApart) {
    ASSERT_EQ(notar2({"sign", "-o", "signed.xml", "-n", "0;X;", "doc.xml"}).exitCode, 0);
    ASSERT_EQ(
        notar2({"sign", "-o", "hmac.xml", "--password-file", "password", "notes.txt"}).exitCode, 0);
    scratch_.write("wrong", "wrong horse\n");
    std::string changed = scratch_.read("signed.xml");
    changed.replace(changed.find(">alpha<"), 7, ">alphA<");
    scratch_.write("changed.xml", changed);

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* says;
    } kCases[] = {
        {"wrong password", {"verify", "--password-file", "wrong", "hmac.xml"}, 1, "result: -12"},
        {"no password, nobody to ask", {"verify", "hmac.xml"}, 1, "result: -43"},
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
    const ProgramRun chain = notar2({"sign", "-o", "partial.xml", "-n", "0;X;", "doc.xml"});
    EXPECT_EQ(chain.exitCode, 3) << chain.output;
    EXPECT_NE(chain.output.find("result: -22 The certificate chain is not complete."),
              std::string::npos)
        << chain.output;
    EXPECT_TRUE(fs::exists(scratch_.path() / "partial.xml"));
    EXPECT_EQ(notar2({"verify", "partial.xml"}).exitCode, 3);
}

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

}  // namespace
}  // namespace notar2::test
