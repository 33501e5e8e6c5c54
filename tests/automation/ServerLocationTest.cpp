// The server copied to a folder of its own and used from another process, to see where it
// finds the engine: by file name on the library path, else beside itself; and what it says
// when the engine, or one of its functions, is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "Verifiers.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "Notar v2.0 Message: ";

class ServerLocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const ProgramRun hidden = runProgram({NOTAR2_WITHOUT_INSTALLED_ENGINE, "true"});
        if (hidden.exitCode == 77) {
            GTEST_SKIP() << hidden.output;
        }
        scratch_.write("notes.txt", "notes to sign\n");
        setenv("TEST_PASSWORD", "pass\xC3\xA9", 1);
    }

    // A folder holding a copy of the server with its runtime and, as "libnotar2.so", `engine`
    // with the libraries it loads from its own folder; registered, so the server is found
    // there.
    fs::path installServer(const std::string& folder, const std::string& engine) {
        const fs::path dir = scratch_.path() / folder;
        fs::create_directories(dir);
        fs::copy_file(NOTAR2_SERVER, dir / "libnotar2com.so");
        fs::copy_file(fs::path(NOTAR2_SERVER).parent_path() / "libnotar2comrt.so",
                      dir / "libnotar2comrt.so");
        if (!engine.empty()) {
            fs::copy_file(engine, dir / "libnotar2.so");
            const fs::path services = fs::path(NOTAR2_SERVER).parent_path() / "libnotar2certsvc.so";
            fs::copy_file(services, dir / "libnotar2certsvc.so");
        }
        const ProgramRun registered =
            runProgram({NOTAR2_REGSVR, (dir / "libnotar2com.so").string()});
        EXPECT_EQ(registered.exitCode, 0) << registered.output;
        return dir;
    }

    // The sample client, with the library path of this process, or with none and no engine
    // installed on the machine in the loader's way (exit code 77 when that cannot be had).
    static ProgramRun sample(std::vector<std::string> arguments, bool libraryPath = false) {
        std::vector<std::string> argv;
        if (!libraryPath) {
            argv.emplace_back(NOTAR2_WITHOUT_INSTALLED_ENGINE);
        } else {
            argv = {"env", "LD_LIBRARY_PATH=" + fs::path(NOTAR2_SERVER).parent_path().string()};
        }
        argv.emplace_back(NOTAR2_SAMPLE);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv);
    }

    std::string notes() const { return (scratch_.path() / "notes.txt").string(); }

    ScratchDir scratch_;
};

TEST_F(ServerLocationTest, FindsTheEngineByNameOrBesideTheServer) {
    const std::string engine = (fs::path(NOTAR2_SERVER).parent_path() / "libnotar2.so").string();
    const std::vector<std::string> signing = {
        "sign", notes(), "--type", "2", "--password-env", "TEST_PASSWORD", "--out", "signed.xml"};
    // Beside the server only.
    installServer("beside", engine);
    ProgramRun run = sample(signing);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Error code: 1\r\n"), std::string::npos) << run.output;

    // On the library path only: the server's folder has no engine.
    fs::remove_all(scratch_.path() / "beside");
    installServer("alone", "");
    run = sample(signing, true);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Error code: 1\r\n"), std::string::npos) << run.output;
    run = sample(
        {"verify", (scratch_.path() / "signed.xml").string(), "--password-env", "TEST_PASSWORD"},
        true);
    EXPECT_NE(run.output.find("Error code: 1\r\n"), std::string::npos) << run.output;
}

TEST_F(ServerLocationTest, SaysSoWhenTheEngineIsMissing) {
    const fs::path dir = installServer("alone", "");
    const std::string fallback = (dir / "libnotar2.so").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"sign", notes()}, "Can't find: \"" + fallback + "\"."},
        {{"verify", notes()}, "Can't find Notar2.dll."},
        {{"version"}, "Can't find Notar2.dll."},
    };
    for (const Case& c : cases) {
        const ProgramRun run = sample(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(kCaption + c.message + "\n"), std::string::npos) << run.output;
    }
}

TEST_F(ServerLocationTest, SaysSoWhenAnEngineFunctionIsMissing) {
    installServer("version-only", NOTAR2_STUB_VERSION_ONLY);
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"sign", notes()},
         kCaption + std::string("Can't find sign() function in Notar2.dll.\n"),
         2},
        {{"verify", notes()},
         kCaption + std::string("Can't find verifySignature() function in Notar2.dll.\n"),
         2},
        {{"version"}, "Version: Stub 0.1\r\n", 0},
    };
    for (const Case& c : cases) {
        const ProgramRun run = sample(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
    fs::remove_all(scratch_.path() / "version-only");
    installServer("requests-only", NOTAR2_STUB_REQUESTS);
    const ProgramRun run = sample({"version"});
    EXPECT_NE(run.output.find(kCaption + std::string("Can't find getVersion() function in "
                                                     "Notar2.dll.\n")),
              std::string::npos)
        << run.output;

    // An engine without signWithOptions still signs with the default digest, by its sign.
    const ProgramRun withDigest = sample({"sign", notes(), "--digest", "sha256"});
    EXPECT_EQ(withDigest.exitCode, 2) << withDigest.output;
    EXPECT_NE(withDigest.output.find(kCaption + std::string("Can't find signWithOptions() "
                                                            "function in Notar2.dll.\n")),
              std::string::npos)
        << withDigest.output;
    const ProgramRun withSha1 = sample({"sign", notes(), "--digest", "Sha1"});
    EXPECT_EQ(withSha1.exitCode, 0) << withSha1.output;
    EXPECT_NE(withSha1.output.find("Error code: -22\r\n"), std::string::npos) << withSha1.output;

    // Validation has no fallback: without validateWithOptions there is no Result.
    const ProgramRun validation = sample({"validate", notes()});
    EXPECT_EQ(validation.exitCode, 2) << validation.output;
    EXPECT_NE(validation.output.find(kCaption + std::string("Can't find validateWithOptions() "
                                                            "function in Notar2.dll.\n")),
              std::string::npos)
        << validation.output;
}

TEST_F(ServerLocationTest, HandsTheEngineTheConvertedRequest) {
    installServer("recording", NOTAR2_STUB_REQUESTS);
    setenv("NOTAR2_STUB_LOG", (scratch_.path() / "engine.log").c_str(), 1);
    const ProgramRun signing =
        sample({"sign", "C:\\dir\\na\xC3\xAFve.txt", "--paths", "0;X;", "--type", "-2", "--show",
                "--crl", "--password-env", "TEST_PASSWORD", "--out", "answer.xml"});
    EXPECT_EQ(signing.exitCode, 0) << signing.output;
    EXPECT_NE(signing.output.find("Error code: -22\r\nStatus: 10XX\r\n"), std::string::npos)
        << signing.output;
    EXPECT_EQ(scratch_.read("answer.xml"), "<signed>\xC3\xA9</signed>");
    const ProgramRun verifying = sample({"verify", "signed.xml"});
    EXPECT_NE(verifying.output.find("Error code: -22\r\n"), std::string::npos) << verifying.output;
    // Flags become 1 or 0, the type keeps its sign, unset strings arrive empty, and the
    // answer's strings go back to the engine: status first.
    EXPECT_EQ(scratch_.read("engine.log"),
              "sign files=C:\\dir\\na\xC3\xAFve.txt paths=0;X; type=-2 show=1 crl=1 uri= sig= "
              "password=pass\xC3\xA9\n"
              "freed 10XX\n"
              "freed <signed>\xC3\xA9</signed>\n"
              "verify files=signed.xml paths= type=0 show=0 crl=0 uri= sig= password=\n"
              "freed 10XX\n"
              "freed <signed>\xC3\xA9</signed>\n");
}

}  // namespace
}  // namespace notar2::test
