// The XPath module as the engine uses it: loaded from a folder on the first request, with
// Xalan started on the engine's Xerces, then stopped and unloaded by the engine's termination
// or, in a program that exits without it, by the exit handler filed at loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MappedFiles.h"
#include "ScratchDir.h"
#include "runtime/Engine.h"
#include "runtime/XPathModule.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

const std::string kLibraryDir = std::string(NOTAR2_LIBRARY_DIR) + "/";

class XPathModuleLifecycleTest : public ::testing::Test {
  protected:
    ScratchDir scratch_;
};

TEST_F(XPathModuleLifecycleTest, LoadedOnRequestAndUnloadedByTermination) {
    EXPECT_FALSE(isMapped("libxalan-c.so")) << "the engine's parts must not link Xalan";
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        startEngine();
        EXPECT_FALSE(isMapped(NOTAR2_XPATH_LIBRARY_NAME));

        std::string why;
        const XPathModule* module = engineXPathModuleFrom(kLibraryDir, why);
        ASSERT_NE(module, nullptr) << why;
        EXPECT_EQ(module->functions().version, NOTAR2_XPATH_MODULE_VERSION);
        EXPECT_TRUE(isMapped(NOTAR2_XPATH_LIBRARY_NAME));
        EXPECT_TRUE(isMapped("libxalan-c.so"));
        EXPECT_EQ(engineXPathModuleFrom(kLibraryDir, why), module) << "loaded once";

        stopEngine();
        // Xalan itself may stay mapped: the loader keeps a library with GNU unique symbols,
        // as Xalan's are.  It was terminated and starts again in the next cycle.
        EXPECT_FALSE(isMapped(NOTAR2_XPATH_LIBRARY_NAME));
    }
}

// A host that exits without unloading the engine: the engine's termination runs as an exit
// handler filed at its start (runtime/Lifecycle), and Xalan's static objects, made when the
// module was loaded later, are destroyed by exit handlers before it.  Terminating Xalan after
// them would free its memory twice and abort the exit.
TEST_F(XPathModuleLifecycleTest, ExitWithoutTerminationIsClean) {
    EXPECT_EXIT(
        {
            startEngine();
            std::atexit(stopEngine);
            std::string why;
            if (engineXPathModuleFrom(kLibraryDir, why) == nullptr) {
                std::exit(2);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(XPathModuleLifecycleTest, FailuresAreReportedNotFatal) {
    scratch_.write("garbage/" NOTAR2_XPATH_LIBRARY_NAME, "not a shared library");
    fs::create_directories(scratch_.path() / "foreign");
    fs::copy_file(kLibraryDir + "libnotar2certsvc.so",
                  scratch_.path() / "foreign" / NOTAR2_XPATH_LIBRARY_NAME);
    struct Case {
        const char* name;
        std::string directory;
        const char* message;
    };
    const Case cases[] = {
        {"no module", (scratch_.path() / "none/").string(), "Cannot load the XPath module: "},
        {"not a library", (scratch_.path() / "garbage/").string(),
         "Cannot load the XPath module: "},
        {"another library", (scratch_.path() / "foreign/").string(),
         "has no " NOTAR2_XPATH_MODULE_SYMBOL},
        {"another version", NOTAR2_OTHER_XPATH_DIR "/",
         " is version 4, the engine needs version 3"},
    };
    startEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(engineXPathModuleFrom(c.directory, why), nullptr);
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
    // A failure is not remembered: the module still loads from where it is.
    std::string why;
    EXPECT_NE(engineXPathModuleFrom(kLibraryDir, why), nullptr) << why;
    stopEngine();

    // Xalan runs on Xerces, so nothing is loaded before the engine has started.
    EXPECT_EQ(engineXPathModuleFrom(kLibraryDir, why), nullptr);
    EXPECT_NE(why.find("Xerces is not started"), std::string::npos) << why;
    EXPECT_FALSE(isMapped(NOTAR2_XPATH_LIBRARY_NAME));
}

}  // namespace
}  // namespace notar2::test
