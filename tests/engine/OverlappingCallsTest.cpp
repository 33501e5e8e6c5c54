// Requests from several threads at once: the engine runs them one at a time, so each gets
// the answer it would get alone.  HMAC signatures are deterministic, which lets every answer
// be compared byte for byte with one made before the threads start.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngineLibrary.h"
#include "ScratchDir.h"

namespace notar2::test {
namespace {

constexpr int kThreads = 4;
constexpr int kCallsPerThread = 50;
constexpr const char* kPassword = "overlap";

struct Request {
    std::string fileNames;
    int32_t sigType;
    const char* nodePaths;
    bool verify;
};

struct Answer {
    std::string xml;
    std::string status;
    int error;
    bool operator==(const Answer& other) const {
        return xml == other.xml && status == other.status && error == other.error;
    }
};

Answer run(const EngineLibrary& engine, const Request& request) {
    NOTAR_PROP prop = makeRequest(request.fileNames.c_str(), request.sigType, request.nodePaths);
    prop.hmacPassword = kPassword;
    const EngineResult result = request.verify ? engine.verify(prop) : engine.sign(prop);
    return {result.xml() != nullptr ? result.xml() : "",
            result.status() != nullptr ? result.status() : "", result.error()};
}

TEST(OverlappingCallsTest, EachRequestAnswersAsIfAlone) {
    ScratchDir scratch;
    const std::string folder = scratch.path().string() + "/";
    scratch.write("order.xml", "<Order><Item>1</Item><Item>2</Item></Order>");
    scratch.write("a.txt", "first file\n");
    scratch.write("b.txt", "second file\n");
    const std::vector<Request> requests = {
        {folder + "a.txt", SIG_TYPE_ENVELOPING, nullptr, false},
        {folder + "order.xml", SIG_TYPE_ENVELOPED, "0;X;", false},
        {folder + "a.txt;" + folder + "b.txt", SIG_TYPE_DETACHED, nullptr, false},
        {folder + "missing.xml", SIG_TYPE_ENVELOPED, "0;X;", false},  // fails with -7
        {folder + "signed.xml", SIG_TYPE_DETACHED, nullptr, true},
    };

    std::vector<Answer> alone;
    {
        const EngineLibrary engine;
        ASSERT_TRUE(engine.complete()) << engine.loadError();
        const Answer enveloping = run(engine, requests[0]);
        ASSERT_EQ(enveloping.error, 1);
        scratch.write("signed.xml", enveloping.xml);
        for (const Request& request : requests) {
            alone.push_back(run(engine, request));
        }
    }
    EXPECT_EQ(alone[3].error, -7);
    EXPECT_EQ(alone[4].error, 1);

    // Each thread loads the engine for itself, as callers do, and keeps it loaded.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const EngineLibrary engine;
            for (int call = 0; call < kCallsPerThread; ++call) {
                const std::size_t which = static_cast<std::size_t>(t + call) % requests.size();
                if (!(run(engine, requests[which]) == alone[which])) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0) << "of " << kThreads * kCallsPerThread << " calls";
}

}  // namespace
}  // namespace notar2::test
