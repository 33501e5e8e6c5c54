// The worker of one wizard operation: loads the engine, calls signWithOptions, or
// validateWithOptions for a JSON report of every signature (verifyWithOptions, sign or
// verifySignature from an engine without them) with the request the form filled in, saves a
// successful signature to its destination and unloads the engine again.
// The form fills every field before start() and reads only `running`, `kind`, the result's
// code, outputFile, saveError() and report() after it has seen `running` false.  While it runs, the
// form may read progress() and call cancel() from its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "Notar2.h"

namespace notar2::wizard {

// The worker's numbers for the operations.
inline constexpr int kKindSingleFile = 0;
inline constexpr int kKindSeveralFiles = 1;
inline constexpr int kKindXmlDocument = 2;
inline constexpr int kKindVerification = 3;
inline constexpr int kKindUrl = 4;

// The engine's code for a request its caller cancelled.
inline constexpr int kCancelledCode = -64;

// The last progress the engine reported: `done` of `total` bytes (total 0 when not known) in
// the phase NOTAR_PHASE_*; phase 0 before the first report.
struct OperationProgress {
    uint64_t done = 0;
    uint64_t total = 0;
    int phase = 0;
};

class ProgressThread {
  public:
    // Shows a message to the user and returns when it has been read; called on the worker.
    using MessageSink = std::function<void(const std::string& text)>;

    ProgressThread(std::string engineFile, MessageSink showMessage);
    // Waits for the thread, so that the object never goes away under it.
    ~ProgressThread();
    ProgressThread(const ProgressThread&) = delete;
    ProgressThread& operator=(const ProgressThread&) = delete;

    NOTAR_RESULT result{};  // the engine's answer; zero until the call returns
    // True from creation until the engine call and the saving of its result are over.
    // Cleared with release ordering after everything the form reads has been written.
    std::atomic<bool> running{true};
    int kind = kKindSingleFile;
    bool requestCheckCRL = false;
    std::string outputFile;
    std::string requestFileNames;
    std::string requestPassword;
    std::string requestNodePaths;
    int requestSigType = 0;
    // The engine name of a digest other than SHA-1: the signing then goes to signWithOptions.
    // Empty signs through sign, as it always did.
    std::string requestDigest;
    // The engine name of a XAdES profile, and the time-stamping authority for "xades-t":
    // either one also sends the signing to signWithOptions.
    std::string requestProfile;
    std::string requestTimestampUrl;
    // The engine name of a signature scheme other than RSASSA-PKCS1-v1_5 ("pss"), which also
    // sends the signing to signWithOptions.
    std::string requestScheme;

    void start();
    // Waits until the thread has ended: the engine's strings released and the engine unloaded.
    void wait();
    // True once the thread has ended or was never started.
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // Why a successful signature could not be saved; empty when it was saved or nothing was
    // to be saved.  Read only after `running` is seen false.
    const std::string& saveError() const { return saveError_; }

    // A verification's validation report as JSON; empty when the engine has no
    // validateWithOptions or gave no report.  Read only after `running` is seen false.
    const std::string& report() const { return report_; }

    bool signing() const { return kind != kKindVerification; }

    // Asks the engine to stop at its next safe point; the result then carries kCancelledCode
    // and nothing is saved.  Safe from any thread.
    void cancel() { cancelRequested_.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return cancelRequested_.load(std::memory_order_relaxed); }

    // What the engine last reported, read on any thread.  The three values are read one by
    // one, which is good enough for a display that the next report corrects.
    OperationProgress progress() const;

  private:
    // NOTAR_OPTIONS.progress: runs on the worker, keeps the values for the form and answers
    // the form's cancel.
    static int reportProgress(void* context, uint64_t done, uint64_t total, int phase);

    void execute();

    // One routine per kind: the request it sends and the message for a missing function.
    void signFile();
    void signFiles();
    void signXMLFile();
    void signURL();
    void verifySignature();

    void call(const char* function, const char* missingMessage, const NOTAR_PROP& request);
    const char* password() const;

    std::string engineFile_;
    MessageSink showMessage_;
    std::string saveError_;
    std::string report_;
    std::thread thread_;
    std::atomic<bool> finished_{true};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<uint64_t> progressDone_{0};
    std::atomic<uint64_t> progressTotal_{0};
    std::atomic<int> progressPhase_{0};
};

}  // namespace notar2::wizard
