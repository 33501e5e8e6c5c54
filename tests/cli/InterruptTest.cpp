// notar2 on a terminal: the progress line of a long request, none with --quiet or when
// standard error is a pipe, and Ctrl+C or SIGTERM half-way, which leaves the destination as it
// was.  The tool runs on a pseudo-terminal, as under a user's shell; the tests wait for what
// it shows, never for a time.  The long requests read from a pipe that a slow writer feeds,
// so that they outlast the second before a line shows however fast the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <notar2/OutputFile.h>

#include "ScratchDir.h"
#include "Verifiers.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Long enough for the line to show (after a second) and for a signal to land half-way.
constexpr std::uintmax_t kLargeSize = 800u << 20;

// A progress line as the tool draws it: back to the line's start, the share done, the phase
// and the rest of the line erased.
const std::regex kProgressLine(
    "\r *[0-9]+%[^\r\n]*(reading|digesting|signing|writing|verifying|fetching)\x1b\\[K");
// The same, also in the form for a total not known: the megabytes done.
const std::regex kAnyProgressLine(
    "\r *([0-9]+%|[0-9.]+ MB)[^\r\n]*(reading|digesting|signing|writing|verifying|fetching)"
    "\x1b\\[K");

// A slow source: a thread writes `text` into the named pipe `pipe` once a reader has opened
// it (giving up after ten seconds without one).  It writes half, waits `pause`, writes a
// quarter (so that the reader reports progress past its first second), then the rest once
// release() is called.  However fast the machine, the reading lasts longer than `pause`.
class PipeFeeder {
  public:
    PipeFeeder(fs::path pipe, std::string text, std::chrono::milliseconds pause)
        : pipe_(std::move(pipe)), text_(std::move(text)), pause_(pause) {
        ::signal(SIGPIPE, SIG_IGN);  // a reader that stops early must not end the test
        thread_ = std::thread([this] { fed_ = feed(); });
    }
    ~PipeFeeder() { finish(); }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        releasedChanged_.notify_all();
    }
    // Releases the rest and waits for the thread: true when everything was written.
    bool finish() {
        release();
        if (thread_.joinable()) {
            thread_.join();
        }
        return fed_;
    }

  private:
    bool feed() {
        int descriptor = -1;
        for (int tries = 0; descriptor < 0 && tries < 1000; ++tries) {
            descriptor = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO: no reader yet
            if (descriptor < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (descriptor < 0) {
            return false;
        }
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        const std::size_t half = text_.size() / 2;
        const std::size_t quarter = text_.size() / 4;
        bool written = writeAll(descriptor, 0, half);
        std::this_thread::sleep_for(pause_);
        written = written && writeAll(descriptor, half, quarter);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            releasedChanged_.wait(lock, [this] { return released_; });
        }
        written = written && writeAll(descriptor, half + quarter, text_.size() - half - quarter);
        ::close(descriptor);
        return written;
    }
    bool writeAll(int descriptor, std::size_t from, std::size_t size) const {
        const char* data = text_.data() + from;
        while (size > 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    fs::path pipe_;
    std::string text_;
    std::chrono::milliseconds pause_;
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    bool fed_ = false;
    std::thread thread_;
};

// notar2 with ARGUMENTS, its standard output and error on a new pseudo-terminal.
class TerminalRun {
  public:
    explicit TerminalRun(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), NOTAR2_CLI);
        child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    ~TerminalRun() {
        if (child_ > 0 && status_ < 0) {
            kill(child_, SIGKILL);
            finish();
        }
    }

    bool started() const { return child_ > 0; }
    pid_t pid() const { return child_; }

    // Reads what the tool shows until `pattern` appears or the terminal closes; true when it
    // appeared.
    bool waitFor(const std::regex& pattern) {
        while (!std::regex_search(shown_, pattern)) {
            if (!readSome()) {
                return false;
            }
        }
        return true;
    }

    // Reads to the end and returns the tool's wait status.
    int finish() {
        while (readSome()) {
        }
        if (status_ < 0) {
            int status = 0;
            waitpid(child_, &status, 0);
            status_ = status;
            close(terminal_);
        }
        return status_;
    }

    const std::string& shown() const { return shown_; }

  private:
    bool readSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;  // EIO once the tool's side is closed
            }
            shown_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
    }

    int terminal_ = -1;
    pid_t child_ = -1;
    int status_ = -1;
    std::string shown_;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class InterruptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_.write("password", "correct horse\n");
        // Sparse: quick to make, and read by the engine as any other file.
        fs::resize_file(scratch_.write("large.bin", ""), kLargeSize);
        ASSERT_EQ(::mkfifo(source_.c_str(), 0600), 0);
    }

    // The folder's entries, to see that nothing was left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDir scratch_;
    const std::vector<std::string> signLarge_ = {
        "sign", "-t", "enveloping", "--password-file", "password", "large.bin"};
    // An XML document to sign that comes through a pipe (see PipeFeeder), which the engine
    // parses, reporting, as it comes; and what comes through it (16 MB).
    const fs::path source_ = scratch_.path() / "source.xml";
    const std::vector<std::string> signPiped_ = {
        "sign", "-t", "enveloped", "-n", "X;", "--password-file", "password", source_.string()};
    const std::string content_ = records(1000000);

  private:
    static std::string records(std::size_t count) {
        std::string text = "<root>";
        for (std::size_t i = 0; i < count; ++i) {
            text += "<a>some text</a>";
        }
        return text + "</root>";
    }
};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end() - 1, more.begin(), more.end());
    return arguments;
}

TEST_F(InterruptTest, ALongRequestShowsOneProgressLineOnATerminal) {
    PipeFeeder feeder(source_, content_, std::chrono::milliseconds(1500));
    feeder.release();
    TerminalRun run(with(signPiped_, {"-o", "/dev/null"}));
    ASSERT_TRUE(run.started());
    const int status = run.finish();
    EXPECT_TRUE(feeder.finish());
    ASSERT_TRUE(WIFEXITED(status)) << run.shown();
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.shown();
    EXPECT_TRUE(std::regex_search(run.shown(), kAnyProgressLine)) << run.shown();
    // One line, rewritten in place: no line end until it is cleared for the report.
    const std::string& shown = run.shown();
    const std::size_t report = shown.find("result: 1");
    ASSERT_NE(report, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(0, report).find('\n'), std::string::npos) << shown;
    EXPECT_EQ(shown.compare(report - 4, 4, "\r\x1b[K"), 0) << shown;

    // Verification too, of a document that comes through the pipe.
    fs::resize_file(scratch_.write("medium.bin", ""), kLargeSize / 8);
    const ProgramRun signing =
        runProgram({NOTAR2_CLI, "sign", "-t", "enveloping", "--password-file", "password", "-o",
                    "signed.xml", "medium.bin"});
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    std::ifstream signedFile(scratch_.path() / "signed.xml", std::ios::binary);
    PipeFeeder document(source_, std::string(std::istreambuf_iterator<char>(signedFile), {}),
                        std::chrono::milliseconds(1500));
    document.release();
    TerminalRun verifying({"verify", "--password-file", "password", source_.string()});
    ASSERT_TRUE(verifying.started());
    const int verified = verifying.finish();
    EXPECT_TRUE(document.finish());
    ASSERT_TRUE(WIFEXITED(verified)) << verifying.shown();
    EXPECT_EQ(WEXITSTATUS(verified), 3) << verifying.shown();  // HMAC-SHA-1
    EXPECT_TRUE(std::regex_search(verifying.shown(), kAnyProgressLine)) << verifying.shown();
    EXPECT_TRUE(contains(verifying.shown(), "\r\x1b[K[ ")) << verifying.shown();
    EXPECT_TRUE(contains(verifying.shown(), "result: 1 (valid)")) << verifying.shown();
}

TEST_F(InterruptTest, NoProgressLineWhenQuietOrPiped) {
    // Still longer than the second before a line would show.
    fs::resize_file(scratch_.write("half.bin", ""), kLargeSize / 2);
    std::vector<std::string> signHalf = signLarge_;
    signHalf.back() = "half.bin";
    TerminalRun quiet(with(signHalf, {"--quiet", "-o", "/dev/null"}));
    ASSERT_TRUE(quiet.started());
    const int status = quiet.finish();
    ASSERT_TRUE(WIFEXITED(status)) << quiet.shown();
    EXPECT_EQ(WEXITSTATUS(status), 0) << quiet.shown();
    EXPECT_FALSE(contains(quiet.shown(), "\x1b[K")) << quiet.shown();
    EXPECT_TRUE(contains(quiet.shown(), "result: 1 (signed)")) << quiet.shown();

    std::vector<std::string> piped = with(signHalf, {"-o", "/dev/null"});
    piped.insert(piped.begin(), NOTAR2_CLI);
    const ProgramRun run = runProgram(piped);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(contains(run.output, "\x1b[K")) << run.output;
    EXPECT_FALSE(contains(run.output, "\r")) << run.output;
}

TEST_F(InterruptTest, ASignalHalfWayLeavesTheDestinationAsItWas) {
    const struct {
        int signal;
        int exitStatus;
    } kCases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    const std::string previous = "the previous signature";
    fs::permissions(scratch_.write("signed.xml", previous), fs::perms(0640));
    const std::vector<std::string> before = entries();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.signal);
        // The rest of the file comes only after the signal.
        PipeFeeder feeder(source_, content_, std::chrono::milliseconds(1500));
        TerminalRun run(with(signPiped_, {"-o", "signed.xml"}));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitFor(kAnyProgressLine)) << run.shown();
        ASSERT_EQ(kill(run.pid(), c.signal), 0);
        feeder.release();
        const int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << run.shown();
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << run.shown();
        EXPECT_TRUE(contains(run.shown(), "\r\x1b[Knotar2: cancelled")) << run.shown();
        EXPECT_FALSE(contains(run.shown(), "result:")) << run.shown();
        EXPECT_EQ(scratch_.read("signed.xml"), previous);
        EXPECT_EQ(fs::status(scratch_.path() / "signed.xml").permissions(), fs::perms(0640));
        EXPECT_EQ(entries(), before) << "a temporary was left beside the destination";
    }
}

// A file carried from a pipe whose writer stops after 64 MB and holds the pipe open: while the
// engine waits, the line shows the megabytes read (no share: the total is not known), and one
// Ctrl+C ends the wait and the tool, the writer still holding on.
TEST_F(InterruptTest, AStalledPipeIsShownAndOneCtrlCEndsTheWait) {
    const fs::path stalled = scratch_.path() / "stalled.bin";
    ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
    const std::string previous = "the previous signature";
    scratch_.write("signed.xml", previous);
    const std::vector<std::string> before = entries();
    // Half and a quarter come at once (64 MB), the rest only once the tool has ended.
    PipeFeeder feeder(stalled, std::string((std::size_t{64} << 20) / 3 * 4, 'x'),
                      std::chrono::milliseconds(0));
    TerminalRun run({"sign", "-t", "enveloping", "--password-file", "password", "-o", "signed.xml",
                     stalled.string()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(std::regex("\r *[0-9]+\\.[0-9] MB[^\r\n]*reading\x1b\\[K")))
        << run.shown();
    EXPECT_FALSE(std::regex_search(run.shown(), kProgressLine)) << run.shown();
    ASSERT_EQ(kill(run.pid(), SIGINT), 0);
    const int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status)) << run.shown();
    EXPECT_EQ(WEXITSTATUS(status), 130) << run.shown();
    EXPECT_TRUE(contains(run.shown(), "\r\x1b[Knotar2: cancelled")) << run.shown();
    EXPECT_EQ(scratch_.read("signed.xml"), previous);
    EXPECT_EQ(entries(), before) << "a temporary was left beside the destination";
    EXPECT_FALSE(feeder.finish()) << "the tool read the pipe to its end";
}

// While the engine waits for more of its input it reaches no safe point: a second Ctrl+C ends
// the tool at once, by the signal, and the destination is left as it was.
TEST_F(InterruptTest, ASecondCtrlCEndsTheToolAtOnce) {
    const std::string previous = "the previous signature";
    scratch_.write("signed.xml", previous);
    const std::vector<std::string> before = entries();
    PipeFeeder feeder(source_, content_, std::chrono::milliseconds(1500));
    TerminalRun run(with(signPiped_, {"-o", "signed.xml"}));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor(kAnyProgressLine)) << run.shown();
    ASSERT_EQ(kill(run.pid(), SIGINT), 0);
    ASSERT_TRUE(run.waitFor(std::regex("Ctrl\\+C again quits at once"))) << run.shown();
    ASSERT_EQ(kill(run.pid(), SIGINT), 0);
    const int status = run.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << run.shown();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_FALSE(contains(run.shown(), "result:")) << run.shown();
    EXPECT_EQ(scratch_.read("signed.xml"), previous);
    EXPECT_EQ(entries(), before) << "a temporary was left beside the destination";
}

// The write the tool makes after a request: asked to stop at any of its steps, it leaves the
// destination and its folder as they were.
TEST(OutputFileCancelTest, ACancelledWriteLeavesTheDestinationAsItWas) {
    ScratchDir scratch;
    const std::string previous = "the previous signature";
    scratch.write("signed.xml", previous);
    const std::string content(20u << 20, 'x');  // three pieces of the write
    // Asked before each piece and once more before the rename.
    for (const int cancelAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(cancelAt);
        int asked = 0;
        const int error =
            writeOutputFile((scratch.path() / "signed.xml").string(), content, LockedFolder::Fail,
                            [&](std::size_t) { return ++asked >= cancelAt; });
        EXPECT_EQ(error, ECANCELED);
        EXPECT_EQ(asked, cancelAt);
        EXPECT_EQ(scratch.read("signed.xml"), previous);
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()),
                  1);
    }
    // Told what is written so far, which the tool shows as its progress.
    std::vector<std::size_t> told;
    EXPECT_EQ(writeOutputFile((scratch.path() / "signed.xml").string(), content, LockedFolder::Fail,
                              [&](std::size_t written) {
                                  told.push_back(written);
                                  return false;
                              }),
              0);
    EXPECT_EQ(told, (std::vector<std::size_t>{0, 8u << 20, 16u << 20, 20u << 20}));
    EXPECT_EQ(scratch.read("signed.xml"), content);
}

}  // namespace
}  // namespace notar2::test
