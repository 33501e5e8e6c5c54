// The engine's process-wide services seen through its exports: start-up and unloading, the
// trace switch and trace file, the last-error record, the version text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EngineLibrary.h"
#include "ScratchDir.h"

namespace notar2::test {
namespace {

constexpr const char* kStartUpLine = "Initialise the XML system.\r\n";

// A request that fails and records a message: a missing file to carry, with a password.
NOTAR_PROP failingRequest() {
    NOTAR_PROP prop = makeRequest("missing.txt", SIG_TYPE_ENVELOPING);
    prop.hmacPassword = "password";
    return prop;
}

class RuntimeTest : public ::testing::Test {
  protected:
    // One load, one request, one unload: what every caller of the engine does.
    static void signOnce(const char* fileName) {
        EngineLibrary engine;
        ASSERT_TRUE(engine.complete()) << engine.loadError();
        engine.sign(makeRequest(fileName, 0));
    }

    ScratchDir scratch_;
};

TEST_F(RuntimeTest, NoTraceFileWithoutSwitch) {
    signOnce("a.txt");
    signOnce("doc.xml");
    EXPECT_FALSE(scratch_.exists("Debug.txt"));
}

TEST_F(RuntimeTest, TraceIsAppendedAcrossLoads) {
    // The switch counts by its name alone: a file or a directory, whatever it holds.
    for (const bool switchIsDirectory : {false, true}) {
        SCOPED_TRACE(switchIsDirectory ? "switch is a directory" : "switch is a file");
        std::filesystem::remove_all("Notar2DEBUG");
        std::filesystem::remove("Debug.txt");
        if (switchIsDirectory) {
            std::filesystem::create_directory("Notar2DEBUG");
        } else {
            scratch_.write("Notar2DEBUG", "ignored content");
        }

        signOnce("a.txt");
        const std::string first = scratch_.read("Debug.txt");
        EXPECT_EQ(first.rfind(std::string(kStartUpLine) + "Entering Sign()\r\n", 0), 0u) << first;

        signOnce("a.txt");
        EXPECT_EQ(scratch_.read("Debug.txt"), first + first);
    }
}

TEST_F(RuntimeTest, SwitchIsReadOnlyAtLoad) {
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());
    scratch_.write("Notar2DEBUG", "");
    engine.sign(makeRequest("a.txt", 0));
    EXPECT_FALSE(scratch_.exists("Debug.txt"));
}

TEST_F(RuntimeTest, RecordingIsTracedWithCodeThenMessage) {
    scratch_.write("Notar2DEBUG", "");
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());
    engine.sign(failingRequest());
    const std::string message = engine.errorMessage();
    ASSERT_FALSE(message.empty());
    const std::string trace = scratch_.read("Debug.txt");
    // The message carries no line end of its own, so it closes the trace.
    const std::string tail = "**Internal Error: 0\r\n" + message;
    ASSERT_GE(trace.size(), tail.size());
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail);
}

TEST_F(RuntimeTest, ErrorMessageFollowsTheRecord) {
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());

    EXPECT_EQ(engine.errorMessage(), "") << "nothing recorded after loading";
    EXPECT_EQ(engine.lastGetErrorMsgResult(), 1);

    engine.sign(failingRequest());
    const std::string recorded = engine.errorMessage();
    EXPECT_FALSE(recorded.empty());
    EXPECT_EQ(engine.lastGetErrorMsgResult(), 1);

    engine.sign(makeRequest("doc.xml", 1));  // refused with -47: the record stays
    EXPECT_EQ(engine.errorMessage(), recorded);

    // Each request resets the record, so the message belongs to the latest one.
    engine.verify(makeRequest("signed.xml", 0));
    EXPECT_NE(engine.errorMessage(), recorded);
}

TEST_F(RuntimeTest, VerificationHasItsOwnEntry) {
    scratch_.write("Notar2DEBUG", "");
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());
    const EngineResult result = engine.verify(makeRequest("signed.xml", 0));
    EXPECT_EQ(result.xml(), nullptr);
    ASSERT_NE(result.status(), nullptr);
    EXPECT_NE(scratch_.read("Debug.txt").find("Entering VerifySignature()\r\n"), std::string::npos);
}

TEST_F(RuntimeTest, VersionIsOneTerminatedLine) {
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());
    const std::string version = engine.version();
    EXPECT_EQ(version.rfind("Notar 2.0 ", 0), 0u) << version;
    ASSERT_GE(version.size(), 12u);
    EXPECT_EQ(version.substr(version.size() - 2), "\r\n");
    EXPECT_EQ(version.find_first_of("\r\n"), version.size() - 2) << "a single line";
    EXPECT_LT(version.size(), static_cast<size_t>(NOTAR2_TEXT_BUFFER_SIZE));
}

TEST_F(RuntimeTest, FreeStringIgnoresNull) {
    EngineLibrary engine;
    ASSERT_TRUE(engine.complete());
    engine.freeString(nullptr);
}

// Every caller loads and unloads the engine around each request, so unloading must really
// unmap it (its XML libraries are then stopped and started again on the next load).
TEST_F(RuntimeTest, LoadsAndUnloadsRepeatedly) {
    for (int cycle = 0; cycle < 200; ++cycle) {
        {
            EngineLibrary engine;
            ASSERT_TRUE(engine.complete()) << engine.loadError();
            ASSERT_EQ(engine.version().rfind("Notar 2.0 ", 0), 0u);
            engine.sign(makeRequest("a.txt", 0));
        }
        void* stillLoaded = dlopen(NOTAR2_LIBRARY_NAME, RTLD_NOW | RTLD_NOLOAD);
        if (stillLoaded != nullptr) {
            dlclose(stillLoaded);
            FAIL() << "the engine stayed loaded after dlclose in cycle " << cycle;
        }
    }
}

}  // namespace
}  // namespace notar2::test
