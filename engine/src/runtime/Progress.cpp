#include "runtime/Progress.h"

#include <algorithm>

namespace notar2 {
namespace {

// Work between two looks at the clock: cheap beside reading or digesting that much.
constexpr std::uint64_t kLookEvery = 1 << 20;
constexpr auto kReportEvery = std::chrono::milliseconds(100);

}  // namespace

thread_local Progress* Progress::current_ = nullptr;

Progress::Progress(Callback callback, void* context) : callback_(callback), context_(context) {}

Progress::Scope::Scope(Progress* progress) : previous_(current_) { current_ = progress; }

Progress::Scope::~Scope() { current_ = previous_; }

void Progress::begin(int phase, std::uint64_t total) {
    phase_ = phase;
    done_ = 0;
    total_ = total;
    nextLook_ = kLookEvery;
    // A request has a few phases, so the caller hears of each one as it starts.
    if (!cancelled_) {
        report();
    }
}

void Progress::growTotal(std::uint64_t bytes) { total_ = std::max(total_, bytes); }

bool Progress::advance(std::uint64_t bytes) { return reach(done_ + bytes); }

bool Progress::reach(std::uint64_t done) {
    if (cancelled_) {
        return false;
    }
    // Work done twice (a file read again) never takes done back or beyond the total.
    done_ = std::max(done_, total_ != 0 ? std::min(done, total_) : done);
    if (done_ < nextLook_) {
        return true;
    }
    nextLook_ = done_ + kLookEvery;
    return maybeReport();
}

bool Progress::end() {
    if (cancelled_) {
        return false;
    }
    if (total_ == 0) {
        return true;
    }
    done_ = total_;
    return report();
}

bool Progress::tick() {
    if (cancelled_) {
        return false;
    }
    return maybeReport();
}

void Progress::check() const {
    if (cancelled_) {
        throw RequestCancelled();
    }
}

Progress::Inner::Inner(Progress& progress, int phase, std::uint64_t total)
    : progress_(progress),
      phase_(progress.phase_),
      done_(progress.done_),
      total_(progress.total_),
      nextLook_(progress.nextLook_) {
    progress_.begin(phase, total);
}

Progress::Inner::~Inner() {
    progress_.phase_ = phase_;
    progress_.done_ = done_;
    progress_.total_ = total_;
    progress_.nextLook_ = nextLook_;
}

bool Progress::maybeReport() {
    if (reported_ && std::chrono::steady_clock::now() - last_ < kReportEvery) {
        return !cancelled_;
    }
    return report();
}

bool Progress::report() {
    reported_ = true;
    last_ = std::chrono::steady_clock::now();
    if (callback_(context_, done_, total_, phase_) != 0) {
        cancelled_ = true;
    }
    return !cancelled_;
}

}  // namespace notar2
