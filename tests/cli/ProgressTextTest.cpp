// The text of the tool's progress line, one row per case.
#include <gtest/gtest.h>

#include <string>

#include "ProgressLine.h"

namespace notar2::cli {
namespace {

TEST(ProgressTextTest, ShareSpeedTimeLeftAndPhase) {
    constexpr std::uint64_t kMB = 1000 * 1000;
    const struct {
        std::uint64_t done;
        std::uint64_t total;
        int phase;
        std::uint64_t first;
        double seconds;
        const char* text;
    } kCases[] = {
        {0, 0, NOTAR_PHASE_VERIFYING, 0, 3.0, "verifying"},
        {42, 100, NOTAR_PHASE_DIGESTING, 0, 0.05, " 42%  digesting"},  // too soon for a speed
        {50 * kMB, 100 * kMB, NOTAR_PHASE_READING, 0, 1.0, " 50%  50.0 MB/s  0:01 left  reading"},
        {60 * kMB, 100 * kMB, NOTAR_PHASE_WRITING, 40 * kMB, 2.0,
         " 60%  10.0 MB/s  0:04 left  writing"},  // the speed since `first`
        {120 * kMB, 0, NOTAR_PHASE_FETCHING, 0, 4.0, "120.0 MB  30.0 MB/s  fetching"},
        {kMB, 10000 * kMB, NOTAR_PHASE_SIGNING, 0, 1.0, "  0%  1.0 MB/s  2:46:39 left  signing"},
        {100 * kMB, 100 * kMB, NOTAR_PHASE_READING, 0, 2.0, "100%  50.0 MB/s  reading"},
        {5 * kMB, 0, 99, 5 * kMB, 1.0, "5.0 MB  working"},  // nothing moved, a newer phase
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(progressText(c.done, c.total, c.phase, c.first, c.seconds), c.text);
    }
}

}  // namespace
}  // namespace notar2::cli
