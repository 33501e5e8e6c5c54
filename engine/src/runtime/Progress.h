// The request's progress as its caller's callback sees it (NOTAR_OPTIONS.progress), and the
// caller's wish to cancel.  The paths report to the current request's record, when there is
// one; without a callback there is none, and each report is one test of a null pointer.
//
// Only the thread that runs the request reports: a worker thread publishes what it did, and
// the request's thread passes that on.  The clock is read only after about a mebibyte of
// work, and the callback called at most ten times a second, besides once at the start of each
// phase and once at the end of each phase whose total is known.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>

#include "Notar2.h"

namespace notar2 {

// Thrown at a safe point once the caller asked to stop; the request then answers -64.
class RequestCancelled final : public std::exception {
  public:
    const char* what() const noexcept override { return "Cancelled by the caller"; }
};

class Progress {
  public:
    using Callback = int (*)(void* context, std::uint64_t done, std::uint64_t total, int phase);

    Progress(Callback callback, void* context);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The record of the request running on this thread, or null when its caller gave no
    // callback.
    static Progress* current() { return current_; }

    // Makes `progress` (null: none) the current request's record for its lifetime.
    class Scope {
      public:
        explicit Scope(Progress* progress);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Progress* previous_;
    };

    // A new phase at done 0; `total` 0 when it is not known.  Reported at once.
    void begin(int phase, std::uint64_t total);
    // Makes the total known (or larger) while the phase runs.
    void growTotal(std::uint64_t bytes);
    // `bytes` more done.  False once the request is cancelled.
    bool advance(std::uint64_t bytes);
    // done set to `done` when that is more.  False once the request is cancelled.
    bool reach(std::uint64_t done);
    // The phase ended: done == total reported when the total is known.  False once the
    // request is cancelled.
    bool end();
    // Nothing more done, but work goes on where it cannot be counted (an XPath evaluation):
    // the phase as it stands is reported when a report is due.  False once the request is
    // cancelled.
    bool tick();
    // Throws RequestCancelled once the request is cancelled.
    void check() const;

    // A phase within another (a download while a document is verified): the outer one is
    // taken up again, silently, where it was when the inner one ends.
    class Inner {
      public:
        Inner(Progress& progress, int phase, std::uint64_t total);
        ~Inner();
        Inner(const Inner&) = delete;
        Inner& operator=(const Inner&) = delete;

      private:
        Progress& progress_;
        int phase_;
        std::uint64_t done_;
        std::uint64_t total_;
        std::uint64_t nextLook_;
    };

    bool cancelled() const { return cancelled_; }

  private:
    bool maybeReport();
    bool report();

    Callback callback_;
    void* context_;
    int phase_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t nextLook_ = 0;  // the clock is read again once done passes this
    bool reported_ = false;       // anything was reported yet
    std::chrono::steady_clock::time_point last_;
    bool cancelled_ = false;

    static thread_local Progress* current_;
};

// Shorthands for the paths, which do nothing without a current record.
inline void beginProgress(int phase, std::uint64_t total) {
    if (Progress* progress = Progress::current()) {
        progress->begin(phase, total);
    }
}

// Throws RequestCancelled when the caller asked to stop.
inline void advanceProgress(std::uint64_t bytes) {
    if (Progress* progress = Progress::current()) {
        if (!progress->advance(bytes)) {
            throw RequestCancelled();
        }
    }
}

// Throws RequestCancelled when the caller asked to stop.
inline void endProgress() {
    if (Progress* progress = Progress::current()) {
        if (!progress->end()) {
            throw RequestCancelled();
        }
    }
}

// Throws RequestCancelled when the caller asked to stop.
inline void checkProgress() {
    if (const Progress* progress = Progress::current()) {
        progress->check();
    }
}

inline bool progressCancelled() {
    const Progress* progress = Progress::current();
    return progress != nullptr && progress->cancelled();
}

}  // namespace notar2
