/*
 * Runs the registration tool as a program and checks its exit code, its output and the registry it
 * leaves behind. The test process and the tool meet only in the registry folder, so the results
 * are read back with the normal registry calls. The cases cover a full round trip, wrong usage,
 * libraries that cannot be used, and a registry that cannot be written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "TestServer.h"
#include "Verifiers.h"
#include "notar2/com/ClassLoader.h"
#include "notar2/com/Registry.h"

namespace notar2::com {
namespace {

const std::string kClassKey = std::string("CLSID\\") + test::kTestObjectClsidText;

TEST(ComRegSvrTest, RegistersAndUnregistersAServer) {
    notar2::test::ScratchDir scratch;
    // The output is streamed into each exit code check, so a failing run shows what the tool
    // printed.
    const auto registered = notar2::test::runProgram({NOTAR2_REGSVR, NOTAR2_TEST_SERVER});
    EXPECT_EQ(registered.exitCode, 0) << registered.output;
    EXPECT_EQ(registered.output, std::string("registered ") + NOTAR2_TEST_SERVER + "\n");
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Notar2Test.Object", &clsid), S_OK);
    EXPECT_EQ(clsid, test::kTestObjectClsid);
    const auto path = RegQueryValue(kClassKey + "\\InprocServer32", "");
    // An assertion, because the next line dereferences the optional and must not run without a
    // value.
    ASSERT_TRUE(path.has_value());
    // Compares the files behind the paths and not the text, so the tool may store another spelling
    // of the same path.
    EXPECT_TRUE(std::filesystem::equivalent(*path, NOTAR2_TEST_SERVER));

    const auto removed = notar2::test::runProgram({NOTAR2_REGSVR, "-u", NOTAR2_TEST_SERVER});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(removed.output, std::string("unregistered ") + NOTAR2_TEST_SERVER + "\n");
    // The shared parents stay, empty, as the platform's own keys do.
    EXPECT_EQ(RegEnumKeys(""), (std::vector<std::string>{"CLSID", "Interface", "TypeLib"}));
    for (const char* parent : {"CLSID", "Interface", "TypeLib"}) {
        EXPECT_TRUE(RegEnumKeys(parent).empty()) << parent;
    }
}

TEST(ComRegSvrTest, ReportsFailuresAndUsageErrors) {
    notar2::test::ScratchDir scratch;
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;
    };
    // Exit code 2 means a wrong command line, among them -u without a library and two libraries at
    // once. Exit code 1 means that the arguments were fine but the library could not be used.
    const std::vector<Case> cases = {
        {{}, 2, "usage: notar2-regsvr"},
        {{"-u"}, 2, "usage: notar2-regsvr"},
        {{"-x", NOTAR2_TEST_SERVER}, 2, "usage: notar2-regsvr"},
        {{NOTAR2_TEST_SERVER, NOTAR2_TEST_SERVER}, 2, "usage: notar2-regsvr"},
        {{"missing.so"}, 1, "cannot load missing.so"},
        {{"libm.so.6"}, 1, "cannot load libm.so.6"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {NOTAR2_REGSVR};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto run = notar2::test::runProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Looks for the text anywhere in the output, since the rest, such as the loader's own
        // message, may differ between systems.
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
    // The runs shared one scratch registry, so a single check shows that no failing run left a key
    // behind.
    EXPECT_TRUE(RegEnumKeys("").empty());
}

TEST(ComRegSvrTest, PrintsTheFailingResult) {
    notar2::test::ScratchDir scratch;
    // A file where the registry folder should be makes every write fail.
    scratch.write("blocked", "");
    // Replaces the registry location for the tool started below. Its parent is a plain file, so
    // the folder cannot be created, not even by a user with full rights.
    setenv("NOTAR2_REGISTRY", (scratch.path() / "blocked" / "registry").c_str(), 1);
    const auto run = notar2::test::runProgram({NOTAR2_REGSVR, NOTAR2_TEST_SERVER});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The library loads this time, so the message has to name the function that failed and give
    // its result in hex.
    EXPECT_NE(run.output.find("DllRegisterServer"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0x80040151"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace notar2::com
