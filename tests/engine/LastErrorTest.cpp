// The last-error record and the trace it writes, and the copy into a caller's buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Notar2.h"
#include "ScratchDir.h"
#include "api/EngineStrings.h"
#include "runtime/LastError.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Trace.h"

namespace notar2 {
namespace {

// Checks that the error record holds its first code until a reset while the trace takes later
// errors too, and that long texts are cut to fit a caller's buffer. The record and the trace
// switch outlive a test, so the fixture sets both before each one.
class LastErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setTraceEnabled(true);
        // The first code wins, so one left by an earlier test would hide what this test records.
        resetLastError();
    }
    void TearDown() override { setTraceEnabled(false); }

    test::ScratchDir scratch_;
};

TEST_F(LastErrorTest, FirstRecordedCodeWins) {
    recordError(-22, "chain incomplete");
    recordError(-30, "revoked");
    EXPECT_EQ(getLastErrorCode(), -22);
    EXPECT_EQ(getLastErrorMessage(), "chain incomplete");
    // No line break follows a message, so the second entry starts right after "incomplete".
    EXPECT_EQ(scratch_.read("Debug.txt"),
              "**Internal Error: -22\r\nchain incomplete**Internal Error: -30\r\nrevoked");
}

TEST_F(LastErrorTest, ResetClearsCodeAndMessage) {
    recordError(-7, "parse error");
    resetLastError();
    EXPECT_EQ(getLastErrorCode(), 1);
    EXPECT_EQ(getLastErrorMessage(), "");
    // An empty message still counts as an error: only the code tells it from the reset state.
    recordError(-9, "");
    EXPECT_EQ(getLastErrorCode(), -9);
    EXPECT_EQ(getLastErrorMessage(), "");
}

TEST_F(LastErrorTest, TraceOffWritesNothing) {
    setTraceEnabled(false);
    recordError(-7, "parse error");
    writeTrace("line\r\n");
    EXPECT_FALSE(scratch_.exists("Debug.txt"));
}

TEST_F(LastErrorTest, UnwritableTraceFileIsSkipped) {
    std::filesystem::create_directory("Debug.txt");  // cannot be opened as a file
    recordError(-7, "parse error");
    EXPECT_EQ(getLastErrorCode(), -7);
}

TEST(CallerBufferTest, LongTextsAreCutTo999Characters) {
    struct Case {
        size_t length;
        size_t copied;
    };
    for (const Case c :
         {Case{0, 0}, Case{998, 998}, Case{999, 999}, Case{1000, 999}, Case{5000, 999}}) {
        const std::string text(c.length, 'm');
        // The extra last byte lies just past the size passed on, and the '#' filling exposes a
        // missing terminator.
        std::string buffer(NOTAR2_TEXT_BUFFER_SIZE + 1, '#');
        copyToCallerBuffer(text, buffer.data(), NOTAR2_TEXT_BUFFER_SIZE);
        EXPECT_EQ(std::string(buffer.c_str()), text.substr(0, c.copied)) << c.length;
        EXPECT_EQ(buffer.back(), '#') << "wrote past the buffer for " << c.length;
    }
}

TEST(ProgramDirectoryTest, IsTheExecutablesFolderWithSlash) {
    // On Linux this link names the running binary; parent_path drops the final slash, hence the
    // one added below.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(getProgramDirectory(), exe.parent_path().string() + "/");
}

}  // namespace
}  // namespace notar2
