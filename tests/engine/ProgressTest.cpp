// The progress callback of NOTAR_OPTIONS through the engine's exports: what it is told while a
// large file is signed enveloping and its signature verified, and what a non-zero answer does
// at once, half-way or at the end of a phase.  A cancelled request answers -64 with nothing,
// and the next request runs as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PatternBytes.h"
#include "SigningTest.h"
#include "httpd/CrlServer.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Large enough that the engine encodes on a second thread and reports several times.
constexpr std::uint64_t kLargeFile = 200ull << 20;

struct Report {
    std::uint64_t done;
    std::uint64_t total;
    int phase;
};

// Keeps every report; answers non-zero from the report that meets `cancelWhen` (for
// Cancel::When, the rule given).
struct Recorder {
    enum class Cancel { Never, AtOnce, HalfWay, When };

    explicit Recorder(Cancel when = Cancel::Never) : cancelWhen(when) {}
    // Cancels once `when` holds of the reports so far.
    explicit Recorder(std::function<bool(const std::vector<Report>&)> when)
        : cancelWhen(Cancel::When), rule(std::move(when)) {}

    static int callback(void* context, std::uint64_t done, std::uint64_t total, int phase) {
        auto& self = *static_cast<Recorder*>(context);
        self.reports.push_back({done, total, phase});
        self.otherThread = self.otherThread || std::this_thread::get_id() != self.caller;
        switch (self.cancelWhen) {
            case Cancel::Never:
                return 0;
            case Cancel::AtOnce:
                return 1;
            case Cancel::HalfWay:
                return total != 0 && done >= total / 2 ? 1 : 0;
            case Cancel::When:
                return self.rule(self.reports) ? 1 : 0;
        }
        return 0;
    }

    NOTAR_OPTIONS options() {
        NOTAR_OPTIONS record{};
        record.cbSize = sizeof record;
        record.progress = &Recorder::callback;
        record.progressContext = this;
        return record;
    }

    // The reports of one phase, in order.
    std::vector<Report> of(int phase) const {
        std::vector<Report> found;
        for (const Report& r : reports) {
            if (r.phase == phase) {
                found.push_back(r);
            }
        }
        return found;
    }

    Cancel cancelWhen;
    std::function<bool(const std::vector<Report>&)> rule;
    std::vector<Report> reports;
    std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
};

// Within a phase done never shrinks nor passes the total, and the phase ends at its total.
// A total learnt on the way (a download's length) is 0 until then.
void expectGrowsToTotal(const std::vector<Report>& reports, std::uint64_t total) {
    ASSERT_FALSE(reports.empty());
    std::uint64_t previous = 0;
    bool known = false;
    for (const Report& r : reports) {
        known = known || r.total != 0;
        EXPECT_EQ(r.total, known ? total : 0);
        EXPECT_GE(r.done, previous);
        EXPECT_LE(r.done, total);
        previous = r.done;
    }
    EXPECT_EQ(reports.front().done, 0u);
    EXPECT_EQ(reports.back().done, total);
}

class ProgressTest : public SigningTest {
  protected:
    // A sparse file: read as zeros, written in no time.
    fs::path largeFile(const std::string& name = "large.bin") {
        const fs::path file = scratch_.path() / name;
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, kLargeFile);
        return file;
    }

    NOTAR_PROP enveloping(const fs::path& file) {
        file_ = file.string();
        return request(file_.c_str(), SIG_TYPE_ENVELOPING, nullptr, true);
    }

    // The large file's signature document, signed without a callback.
    fs::path largeSignature() {
        const EngineResult result = engine_.sign(enveloping(largeFile()));
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        const fs::path file = scratch_.path() / "large.xml";
        std::ofstream out(file, std::ios::binary);
        out << (result.xml() != nullptr ? result.xml() : "");
        return file;
    }

    NOTAR_PROP verification(const fs::path& document) {
        document_ = document.string();
        NOTAR_PROP prop = makeRequest(document_.c_str(), 0);
        prop.hmacPassword = kPassword;
        return prop;
    }

    void expectCancelled(const EngineResult& result) {
        EXPECT_EQ(result.error(), -64);
        EXPECT_EQ(result.xml(), nullptr);
        EXPECT_EQ(result.status(), nullptr);
        EXPECT_EQ(engine_.errorMessage(), "Cancelled by the caller");
    }

    // A small file signs as usual after a cancelled request, with and without a callback.
    void expectNextRequestSigns() {
        const fs::path small = scratch_.write("small.txt", "after the cancel\n");
        const NOTAR_PROP prop = request(small.c_str(), SIG_TYPE_ENVELOPING, nullptr, true);
        const EngineResult plain = engine_.sign(prop);
        EXPECT_EQ(plain.error(), 1) << engine_.errorMessage();
        Recorder recorder;
        const NOTAR_OPTIONS options = recorder.options();
        const EngineResult reported = engine_.signWithOptions(prop, &options);
        ASSERT_EQ(reported.error(), 1) << engine_.errorMessage();
        expectGrowsToTotal(recorder.of(NOTAR_PHASE_READING), 17);
        ASSERT_NE(plain.xml(), nullptr);
        // The same signature: progress changes nothing in what is signed.
        EXPECT_EQ(std::string(plain.xml()), std::string(reported.xml()));
    }

    std::string file_;
    std::string document_;
};

TEST_F(ProgressTest, LargeEnvelopingSignatureReportsEachPhaseGrowingToItsTotal) {
    const fs::path file = largeFile();
    Recorder signing;
    const NOTAR_OPTIONS options = signing.options();
    std::uint64_t documentSize = 0;
    {
        const EngineResult result = engine_.signWithOptions(enveloping(file), &options);
        ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
        const std::string xml = result.xml();
        documentSize = xml.size();
        scratch_.write("large.xml", xml);
    }
    expectGrowsToTotal(signing.of(NOTAR_PHASE_READING), kLargeFile);
    EXPECT_FALSE(signing.otherThread);

    Recorder verifying;
    const NOTAR_OPTIONS verifyOptions = verifying.options();
    const EngineResult verified =
        engine_.verifyWithOptions(verification(scratch_.path() / "large.xml"), &verifyOptions);
    EXPECT_EQ(verified.error(), 1) << engine_.errorMessage();
    EXPECT_STREQ(verified.status(), "XX1X");
    expectGrowsToTotal(verifying.of(NOTAR_PHASE_READING), documentSize);
    EXPECT_FALSE(verifying.of(NOTAR_PHASE_VERIFYING).empty());
    EXPECT_FALSE(verifying.otherThread);
}

// A document of many small elements, about `size` bytes.
std::string manyElements(std::size_t size) {
    std::string xml = "<root>";
    for (int i = 0; xml.size() < size; ++i) {
        xml += "<item n=\"" + std::to_string(i) + "\">text of an item</item>";
    }
    return xml + "</root>";
}

// Every path: a run with a callback gives the result it gives without one, reports on the
// caller's thread, and ends the phase that reads its input at that input's size; a callback
// that cancels at once stops it with -64 after that one report.
TEST_F(ProgressTest, EveryPathReportsItsInputAndCancelsAtOnce) {
    const std::string bytes = patternBytes(3 << 20, 7);
    const fs::path file = scratch_.write("data.bin", bytes);
    const std::string xmlText = manyElements(2 << 20);
    const fs::path xml = scratch_.write("doc.xml", xmlText);
    const std::string several = xml.string() + ";" + file.string();
    CrlServer server;
    server.serve("page.bin", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 500000));
    const std::string url = server.url("page.bin");

    fs::path signedXml;
    {
        const EngineResult result =
            engine_.sign(request(xml.c_str(), SIG_TYPE_ENVELOPED, "X;", true));
        ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
        signedXml = scratch_.write("enveloped.xml", result.xml());
    }
    struct Case {
        const char* name;
        std::function<EngineResult(const NOTAR_OPTIONS*)> run;
        int phase;            // the phase that reads the input
        std::uint64_t total;  // its size
        int otherPhase;       // another phase reported, or 0
    };
    const Case kCases[] = {
        {"detached file",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.signWithOptions(request(file.c_str(), SIG_TYPE_DETACHED, nullptr, true),
                                            o);
         },
         NOTAR_PHASE_READING, bytes.size(), 0},
        {"several files enveloping",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.signWithOptions(
                 request(several.c_str(), SIG_TYPE_ENVELOPING, "X;@", true), o);
         },
         NOTAR_PHASE_READING, bytes.size() + xmlText.size(), 0},
        {"several files detached",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.signWithOptions(
                 request(several.c_str(), SIG_TYPE_DETACHED, nullptr, true), o);
         },
         NOTAR_PHASE_READING, bytes.size() + xmlText.size(), 0},
        {"enveloped XML document",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.signWithOptions(request(xml.c_str(), SIG_TYPE_ENVELOPED, "X;", true),
                                            o);
         },
         NOTAR_PHASE_READING, xmlText.size(), NOTAR_PHASE_DIGESTING},
        {"verifying the enveloped XML document",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.verifyWithOptions(verification(signedXml), o);
         },
         NOTAR_PHASE_READING, 0, NOTAR_PHASE_VERIFYING},
        {"URL",
         [&](const NOTAR_OPTIONS* o) {
             return engine_.signWithOptions(request(url.c_str(), SIG_TYPE_DETACHED, nullptr, true),
                                            o);
         },
         NOTAR_PHASE_FETCHING, 500000, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const NOTAR_OPTIONS options = recorder.options();
        std::string withCallback;
        {
            const EngineResult result = c.run(&options);
            ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
            withCallback = result.xml() != nullptr ? result.xml() : "";
        }
        {
            const EngineResult result = c.run(nullptr);
            ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
            EXPECT_EQ(withCallback, result.xml() != nullptr ? result.xml() : "");
        }
        const std::uint64_t total = c.total != 0 ? c.total : fs::file_size(signedXml);
        expectGrowsToTotal(recorder.of(c.phase), total);
        if (c.otherPhase != 0) {
            const std::vector<Report> other = recorder.of(c.otherPhase);
            ASSERT_FALSE(other.empty());
            for (std::size_t i = 1; i < other.size(); ++i) {
                EXPECT_GE(other[i].done, other[i - 1].done);
            }
        }
        EXPECT_FALSE(recorder.otherThread);

        Recorder cancelling(Recorder::Cancel::AtOnce);
        const NOTAR_OPTIONS cancel = cancelling.options();
        expectCancelled(c.run(&cancel));
        EXPECT_EQ(cancelling.reports.size(), 1u);
    }
}

// A file carried from a pipe is read before its size is known: it is reported as a reading of
// unknown total as it comes, and a cancel then ends the request without waiting for the rest.
TEST_F(ProgressTest, APipeIsReportedAsItComesAndACancelEndsItsReading) {
    const fs::path pipe = scratch_.path() / "carried.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN);  // the engine stops reading before the writer ends
    constexpr int kPieces = 40;
    int written = 0;
    std::thread writer([&] {
        const int descriptor = ::open(pipe.c_str(), O_WRONLY);
        const std::string piece(1 << 20, 'p');
        // Slowly enough that the reports, ten a second at most, see each piece.
        for (; written < kPieces; ++written) {
            if (::write(descriptor, piece.data(), piece.size()) != ssize_t(piece.size())) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ::close(descriptor);
    });
    Recorder reading(
        [](const std::vector<Report>& reports) { return reports.back().done >= (3u << 20); });
    const NOTAR_OPTIONS options = reading.options();
    expectCancelled(engine_.signWithOptions(enveloping(pipe), &options));
    writer.join();
    EXPECT_LT(written, kPieces) << "the engine read the pipe to its end";
    ASSERT_GE(reading.reports.size(), 2u);
    std::uint64_t previous = 0;
    for (const Report& r : reading.reports) {
        EXPECT_EQ(r.phase, NOTAR_PHASE_READING);
        EXPECT_EQ(r.total, 0u);
        EXPECT_GE(r.done, previous);
        previous = r.done;
    }
    EXPECT_EQ(reading.reports.front().done, 0u);
    EXPECT_GE(reading.reports.back().done, 3u << 20);
}

// A pipe whose writer sends a little and then holds it open without writing: whether its bytes
// are carried, read for a detached reference or parsed as the document, the caller hears of
// the request while it waits, and a cancel then ends it without the rest.
TEST_F(ProgressTest, AStalledPipeIsReportedWhileItWaitsAndACancelEndsTheWait) {
    ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* name;
        const char* pipeName;
        int type;
        const char* nodePaths;
        std::string first;  // what the writer sends before it stalls
    };
    const Case kCases[] = {
        {"carried", "stalled.bin", SIG_TYPE_ENVELOPING, nullptr, std::string(2 << 20, 'c')},
        {"detached", "stalled.bin", SIG_TYPE_DETACHED, nullptr, std::string(2 << 20, 'd')},
        {"document", "stalled.xml", SIG_TYPE_ENVELOPED, "X;",
         "<r><a>" + std::string(2 << 20, 'e')},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path pipe = scratch_.path() / c.pipeName;
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::mutex mutex;
        std::condition_variable ended;
        bool requestEnded = false;
        std::thread writer([&] {
            const int descriptor = ::open(pipe.c_str(), O_WRONLY);
            [[maybe_unused]] const ssize_t sent = ::write(descriptor, c.first.data(), c.first.size());
            std::unique_lock<std::mutex> lock(mutex);
            ended.wait(lock, [&] { return requestEnded; });
            ::close(descriptor);
        });
        // Cancels after three reports in a row with nothing more done: the wait is reported.
        Recorder waiting([](const std::vector<Report>& reports) {
            const std::size_t n = reports.size();
            return n >= 3 && reports[n - 1].done == reports[n - 3].done &&
                   reports[n - 1].done > 0;
        });
        const NOTAR_OPTIONS options = waiting.options();
        expectCancelled(engine_.signWithOptions(request(pipe.c_str(), c.type, c.nodePaths, true),
                                                &options));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            requestEnded = true;
        }
        ended.notify_all();
        writer.join();
        EXPECT_EQ(waiting.reports.back().phase, NOTAR_PHASE_READING);
        EXPECT_EQ(waiting.reports.back().total, 0u);
    }
}

// A server that sends nothing for a long time: the caller still hears of the download while
// it waits, and its cancel ends the request then, not when the server answers.
TEST_F(ProgressTest, AStalledDownloadIsCancelledWhileNothingComes) {
    CrlServer server;
    server.serve("stalled.bin", {'x'}, CrlServer::Behaviour::Slow, std::chrono::seconds(60));
    const std::string url = server.url("stalled.bin");
    Recorder waiting([](const std::vector<Report>& reports) { return reports.size() == 3; });
    const NOTAR_OPTIONS options = waiting.options();
    expectCancelled(
        engine_.signWithOptions(request(url.c_str(), SIG_TYPE_DETACHED, nullptr, true), &options));
    EXPECT_EQ(waiting.reports.size(), 3u);
    for (const Report& r : waiting.reports) {
        EXPECT_EQ(r.phase, NOTAR_PHASE_FETCHING);
        EXPECT_EQ(r.done, 0u);
    }
}

// Each row cancels a request at its first report, before any byte, or half-way through its
// reading (at the latest when the reading ends).
struct CancelCase {
    const char* name;
    bool verify;
    Recorder::Cancel when;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class ProgressCancelTest : public ProgressTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ProgressCancelTest, AnswersMinus64WithNothingAndTheNextRequestWorks) {
    const CancelCase& c = GetParam();
    Recorder recorder(c.when);
    const NOTAR_OPTIONS options = recorder.options();
    if (c.verify) {
        const NOTAR_PROP prop = verification(largeSignature());
        expectCancelled(engine_.verifyWithOptions(prop, &options));
        const EngineResult again = engine_.verify(prop);
        EXPECT_EQ(again.error(), 1) << engine_.errorMessage();
    } else {
        expectCancelled(engine_.signWithOptions(enveloping(largeFile()), &options));
    }
    ASSERT_FALSE(recorder.reports.empty());
    const Report& last = recorder.reports.back();
    if (c.when == Recorder::Cancel::AtOnce) {
        EXPECT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(last.done, 0u);
    } else {
        EXPECT_EQ(last.phase, NOTAR_PHASE_READING);
        EXPECT_GE(last.done, last.total / 2);
    }
    expectNextRequestSigns();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ProgressCancelTest,
    ::testing::Values(CancelCase{"SigningAtOnce", false, Recorder::Cancel::AtOnce},
                      CancelCase{"SigningHalfWay", false, Recorder::Cancel::HalfWay},
                      CancelCase{"VerifyingAtOnce", true, Recorder::Cancel::AtOnce},
                      CancelCase{"VerifyingHalfWay", true, Recorder::Cancel::HalfWay}),
    [](const ::testing::TestParamInfo<CancelCase>& row) { return row.param.name; });

// Records verifyWithOptions refuses before it reads the document, as signWithOptions does.
struct RecordCase {
    const char* name;
    std::uint32_t cbSize;
    bool strayByte;  // a non-zero byte beyond the fields the engine knows
    const char* digest;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class VerifyOptionsRecordTest : public ProgressTest,
                                public ::testing::WithParamInterface<RecordCase> {};

TEST_P(VerifyOptionsRecordTest, IsRefusedWithMinus48) {
    const RecordCase& c = GetParam();
    Recorder recorder;
    struct Larger {
        NOTAR_OPTIONS known;
        unsigned char more[16];
    } record{};
    record.known = recorder.options();
    record.known.cbSize = c.cbSize;
    record.known.digestAlgorithm = c.digest;
    record.more[5] = c.strayByte ? 1 : 0;
    const fs::path document = scratch_.write("unsigned.xml", "<doc/>");
    const EngineResult result = engine_.verifyWithOptions(verification(document), &record.known);
    EXPECT_EQ(result.error(), -48);
    EXPECT_EQ(result.xml(), nullptr);
    EXPECT_EQ(result.status(), nullptr);
    EXPECT_TRUE(recorder.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Records, VerifyOptionsRecordTest,
    ::testing::Values(RecordCase{"Empty", 0, false, nullptr},
                      RecordCase{"ShorterThanTheFirstVersion", NOTAR_OPTIONS_V1_SIZE - 1, false,
                                 nullptr},
                      RecordCase{"CutBetweenCallbackAndContext",
                                 NOTAR_OPTIONS_V2_SIZE + sizeof(void*), false, nullptr},
                      RecordCase{"UnknownBytesSet", sizeof(NOTAR_OPTIONS) + 16, true, nullptr},
                      RecordCase{"UnknownDigest", sizeof(NOTAR_OPTIONS), false, "md5"}),
    [](const ::testing::TestParamInfo<RecordCase>& row) { return row.param.name; });

TEST_F(ProgressTest, VerifyWithoutOptionsOrCallbackAnswersAsVerifySignature) {
    const fs::path small = scratch_.write("small.txt", "plain\n");
    const EngineResult signedSmall =
        engine_.sign(request(small.c_str(), SIG_TYPE_ENVELOPING, nullptr, true));
    ASSERT_EQ(signedSmall.error(), 1);
    const NOTAR_PROP prop = verification(scratch_.write("small.xml", signedSmall.xml()));
    NOTAR_OPTIONS none{};
    none.cbSize = sizeof none;
    for (const NOTAR_OPTIONS* options :
         {static_cast<const NOTAR_OPTIONS*>(nullptr), static_cast<const NOTAR_OPTIONS*>(&none)}) {
        const EngineResult result = engine_.verifyWithOptions(prop, options);
        EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
        EXPECT_STREQ(result.status(), "XX1X");
    }
}

}  // namespace
}  // namespace notar2::test
