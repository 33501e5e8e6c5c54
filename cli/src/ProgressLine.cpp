/*
 * Draws a single progress line on standard error and relays cancellation to the engine. The engine
 * calls callback(), which passes the counts to update() and answers whether an interruption was
 * requested. update() keeps the starting point for the speed, decides whether a redraw is due, and
 * has progressText() build the text, which it cuts to the terminal's width. drawn_ records whether
 * a line is on the screen, so clear() erases only what was drawn.
 */
#include "ProgressLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Interruption.h"

namespace notar2::cli {
namespace {

// A request that ends within this time shows no line at all.
constexpr std::chrono::milliseconds kQuietStart{1000};
// The engine reports ten times a second at most; the tool's own write is held to the same.
constexpr std::chrono::milliseconds kRedrawEvery{100};

constexpr double kMegabyte = 1000.0 * 1000.0;

const char* phaseName(int phase) {
    switch (phase) {
        case NOTAR_PHASE_READING:
            return "reading";
        case NOTAR_PHASE_DIGESTING:
            return "digesting";
        case NOTAR_PHASE_SIGNING:
            return "signing";
        case NOTAR_PHASE_WRITING:
            return "writing";
        case NOTAR_PHASE_VERIFYING:
            return "verifying";
        case NOTAR_PHASE_FETCHING:
            return "fetching";
        default:
            return "working";
    }
}

// Rounds to the nearest second and adds hours only from 3600 on: 75.2 gives "1:15", and 3725 gives
// "1:02:05".
std::string duration(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    }
    return text;
}

// The terminal's width, so that the line never wraps (a wrapped line cannot be rewritten).
std::size_t terminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        // One column stays free: an 80-column terminal gives 79, the same as the fallback below.
        return size.ws_col - 1u;
    }
    return 79;
}

}  // namespace

std::string progressText(std::uint64_t done, std::uint64_t total, int phase, std::uint64_t first,
                         double seconds) {
    char text[160];
    int length = 0;
    if (total == 0 && done == 0) {
        return phaseName(phase);  // a phase that counts no bytes
    }
    if (total != 0) {
        const double share =
            done >= total ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
        length = std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(share));
    } else {
        length = std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(done) / kMegabyte);
    }
    // The counts are unsigned, so a done below first would wrap to a huge number without this
    // test.
    const std::uint64_t moved = done > first ? done - first : 0;
    // Needing moved above 0 also keeps rate above 0, which the division for the time left relies
    // on.
    if (seconds >= 0.1 && moved > 0) {
        const double rate = static_cast<double>(moved) / seconds;  // bytes a second
        length +=
            std::snprintf(text + length, sizeof text - length, "  %.1f MB/s", rate / kMegabyte);
        // With an unknown total of 0 this is false, so no time left is shown.
        if (total > done) {
            length += std::snprintf(text + length, sizeof text - length, "  %s left",
                                    duration(static_cast<double>(total - done) / rate).c_str());
        }
    }
    std::snprintf(text + length, sizeof text - length, "  %s", phaseName(phase));
    return text;
}

ProgressLine::ProgressLine(bool shown)
    : shown_(shown), started_(Clock::now()), phaseStarted_(started_) {}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, int phase) {
    const Clock::time_point now = Clock::now();
    // A new phase, a count that went back or another total starts a new speed measurement;
    // otherwise the earlier item's bytes and time would distort the rate.
    if (phase != phase_ || done < lastDone_ || total != lastTotal_) {
        phase_ = phase;
        phaseStarted_ = now;
        phaseFirst_ = done;
    }
    lastDone_ = done;
    lastTotal_ = total;
    // The measurement above is kept up even while nothing is shown, so the first line drawn
    // already has a correct speed.
    if (!shown_ || now - started_ < kQuietStart) {
        return;
    }
    // A phase change or a count that has reached its total is drawn at once, whatever the time
    // since the last drawing.
    if (drawn_ && phase == drawnPhase_ && done < total && now - drawnAt_ < kRedrawEvery) {
        return;
    }
    drawnPhase_ = phase;
    drawnAt_ = now;
    const double seconds = std::chrono::duration<double>(now - phaseStarted_).count();
    std::string text = progressText(done, total, phase, phaseFirst_, seconds);
    // The min lets resize only shorten the text, never pad it with null characters.
    text.resize(std::min(text.size(), terminalColumns()));
    // Back to the line's start, the text, and the rest of a longer earlier text erased.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

void ProgressLine::restart() {
    clear();
    started_ = Clock::now();
    // Forgetting the phase makes the next update with a nonzero phase measure its speed afresh.
    phase_ = 0;
}

int ProgressLine::callback(void* context, std::uint64_t done, std::uint64_t total, int phase) {
    static_cast<ProgressLine*>(context)->update(done, total, phase);
    return Interruption::requested() ? 1 : 0;
}

}  // namespace notar2::cli
