// The one line of progress a long request shows on a terminal: how far it is (a percentage,
// or the bytes when the total is not known), the speed, the time left and the phase.  It is
// rewritten in place and cleared at the end, so the report that follows starts on a clean
// line.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Notar2.h"

namespace notar2::cli {

class ProgressLine {
  public:
    // Shows nothing unless `shown`; the tool passes whether standard error is a terminal and
    // --quiet was not given.
    explicit ProgressLine(bool shown);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::uint64_t done, std::uint64_t total, int phase);
    // Removes the line, if one was drawn.
    void clear();
    // Clears the line for another job (the tool's own write), which again shows nothing in
    // its first second.
    void restart();

    // The options' progress callback over a ProgressLine context: draws, and answers
    // non-zero once SIGINT or SIGTERM came (see Interruption).
    static int callback(void* context, std::uint64_t done, std::uint64_t total, int phase);

  private:
    using Clock = std::chrono::steady_clock;

    bool shown_;
    bool drawn_ = false;
    Clock::time_point started_;
    // The speed is measured from the start of the current phase (or of its current item,
    // when `done` starts again from nought).
    Clock::time_point phaseStarted_;
    int phase_ = 0;
    std::uint64_t phaseFirst_ = 0;
    std::uint64_t lastDone_ = 0;
    std::uint64_t lastTotal_ = 0;
    int drawnPhase_ = 0;
    Clock::time_point drawnAt_;
};

// The line's text, without control characters: "42%  31.5 MB/s  0:12 left  digesting",
// "120.0 MB  31.5 MB/s  reading" when `total` is 0, or the phase alone when no bytes are
// counted.  `seconds` is how long the bytes since `first` took; no speed or time left is
// given before a tenth of a second.
std::string progressText(std::uint64_t done, std::uint64_t total, int phase, std::uint64_t first,
                         double seconds);

}  // namespace notar2::cli
