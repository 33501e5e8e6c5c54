// The CRL server checked with a real HTTP client over 127.0.0.1.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CrlServer.h"

namespace notar2::test {
namespace {

using namespace std::chrono_literals;

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    curl_off_t contentLength = -1;  // -1 when the answer announced none
};

// GETs `url`; a client with a read limit stops (CURLE_WRITE_ERROR) past `maxBytes`.
Fetched fetch(const std::string& url, long timeoutMs,
              std::size_t maxBytes = std::numeric_limits<std::size_t>::max()) {
    struct Global {
        Global() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~Global() { curl_global_cleanup(); }
    };
    static const Global global;

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   curl_easy_cleanup);
    Fetched result;
    if (!curl) {
        result.code = CURLE_FAILED_INIT;
        return result;
    }
    struct Sink {
        std::string* body;
        std::size_t maxBytes;
    } sink{&result.body, maxBytes};
    auto append = +[](char* data, size_t size, size_t count, void* target) -> size_t {
        auto* to = static_cast<Sink*>(target);
        if (to->body->size() + size * count > to->maxBytes) {
            return 0;
        }
        to->body->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    result.code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &result.contentLength);
    return result;
}

constexpr long kPatient = 30000;  // ms; only a broken server would need it

TEST(SupportCrlServerTest, ServesCountsAndMisbehavesOnRequest) {
    CrlServer server;
    const std::vector<unsigned char> crl = {0x30, 0x03, 0x02, 0x01, 0x00};
    const std::string crlText(crl.begin(), crl.end());
    constexpr std::size_t kHuge = 3 * 1024 * 1024 + 17;
    server.serve("crl/normal.crl", crl);
    server.serve("/crl/slash.crl", crl);
    server.serve("crl/gone.crl", crl, CrlServer::Behaviour::NotFound);
    server.serve("crl/slow.crl", crl, CrlServer::Behaviour::Slow, 50ms);
    server.serve("crl/huge.crl", crl, CrlServer::Behaviour::Oversized, 0ms, kHuge);
    server.serve("crl/chunked.crl", crl, CrlServer::Behaviour::OversizedChunked, 0ms, kHuge);

    struct Case {
        std::string path;
        long status;
        std::string body;  // exact unless bodySize is set
        std::size_t bodySize;
        curl_off_t contentLength;
    };
    const std::vector<Case> cases = {
        {"crl/normal.crl", 200, crlText, 0, static_cast<curl_off_t>(crl.size())},
        {"crl/normal.crl", 200, crlText, 0, static_cast<curl_off_t>(crl.size())},
        {"crl/slash.crl", 200, crlText, 0, static_cast<curl_off_t>(crl.size())},
        {"crl/gone.crl", 404, "", 0, -2},
        {"crl/unknown.crl", 404, "", 0, -2},
        {"crl/slow.crl", 200, crlText, 0, static_cast<curl_off_t>(crl.size())},
        {"crl/huge.crl", 200, "", kHuge, static_cast<curl_off_t>(kHuge)},
        {"crl/chunked.crl", 200, "", kHuge, -1},
    };

    EXPECT_EQ(server.url("crl/a.crl"),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/crl/a.crl");
    EXPECT_EQ(server.url("/crl/a.crl"), server.url("crl/a.crl"));

    std::map<std::string, int> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched got = fetch(server.url(c.path), kPatient);
        ++seen[c.path];
        ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, c.status);
        if (c.status == 404) {
            EXPECT_NE(got.body.find("Not Found"), std::string::npos);
        } else if (c.bodySize != 0) {
            EXPECT_EQ(got.body.size(), c.bodySize);
            EXPECT_EQ(got.body.find_first_not_of('x'), std::string::npos);
        } else {
            EXPECT_EQ(got.body, c.body);
        }
        if (c.contentLength != -2) {
            EXPECT_EQ(got.contentLength, c.contentLength);
        }
        EXPECT_EQ(server.requestCount(c.path), seen[c.path]);
    }
    EXPECT_EQ(server.requestCount("/crl/normal.crl"), 2);
    EXPECT_EQ(server.requestCount("crl/never.crl"), 0);
    EXPECT_EQ(server.totalRequests(), static_cast<int>(cases.size()));

    // Serving again replaces the answer.
    server.serve("crl/gone.crl", crl);
    EXPECT_EQ(fetch(server.url("crl/gone.crl"), kPatient).status, 200);
}

TEST(SupportCrlServerTest, ClientsThatGiveUpLeaveTheServerFree) {
    const std::string closed = CrlServer::closedPortUrl("crl/a.crl");
    EXPECT_EQ(closed.rfind("http://127.0.0.1:", 0), 0U);
    EXPECT_EQ(fetch(closed, kPatient).code, CURLE_COULDNT_CONNECT);

    // Clients with a read limit hang up early; the server must not go on sending its
    // gigabyte, nor hold up its destruction with it.
    CrlServer server;
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    server.serve("crl/huge.crl", {}, CrlServer::Behaviour::Oversized, 0ms, kGigabyte);
    server.serve("crl/chunked.crl", {}, CrlServer::Behaviour::OversizedChunked, 0ms, kGigabyte);
    for (const char* path : {"crl/huge.crl", "crl/chunked.crl"}) {
        SCOPED_TRACE(path);
        const Fetched got = fetch(server.url(path), kPatient, 100 * 1024);
        EXPECT_EQ(got.code, CURLE_WRITE_ERROR) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.status, 200);
        EXPECT_LE(got.body.size(), 100U * 1024);
        EXPECT_EQ(server.requestCount(path), 1);
    }

    // The answer would take a minute: the client gives up first, and the server still
    // stops at once when it goes out of scope (this test would take that minute otherwise).
    server.serve("crl/stuck.crl", {0x30, 0x00}, CrlServer::Behaviour::Slow, 60s);
    const Fetched got = fetch(server.url("crl/stuck.crl"), 300);
    EXPECT_EQ(got.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.body, "");
}

}  // namespace
}  // namespace notar2::test
