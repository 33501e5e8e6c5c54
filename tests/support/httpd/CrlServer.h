// An HTTP server on 127.0.0.1 that hands out CRLs, or misbehaves on purpose, for the
// revocation tests.  It serves from its own threads between construction and destruction.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace notar2::test {

class CrlServer {
  public:
    enum class Behaviour {
        Normal,       // 200 with the body
        Slow,         // 200 with the body after `delay`; nothing at all is sent before
        NotFound,     // 404 with a small HTML page
        ServerError,  // 500 with a small HTML page
        Oversized,    // 200 with `oversizeBytes` bytes of filler, announced in Content-Length
        // The same filler chunked, without Content-Length: a client learns the size only by
        // reading, so this is the case that proves a read limit, not just a length check.
        OversizedChunked,
        Endless,       // chunked filler that never ends
        RedirectLoop,  // 302 back to the same address, every time
        Reset,         // 200 and the first half of the body, then the connection reset (RST)
    };

    // Listens on 127.0.0.1 on a free port.  Throws std::runtime_error when it cannot.
    CrlServer();
    // Stops and joins, promptly even while a Slow answer is waiting.
    ~CrlServer();
    CrlServer(const CrlServer&) = delete;
    CrlServer& operator=(const CrlServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/<path>"; a leading '/' of path is dropped.
    std::string url(const std::string& path) const;

    // Serves `body` at `path` (with or without the leading '/'), replacing what was served
    // there.  Unknown paths are answered 404.
    void serve(const std::string& path, std::vector<unsigned char> body,
               Behaviour behaviour = Behaviour::Normal,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0),
               std::size_t oversizeBytes = 0);

    // Requests seen for `path`, whatever was answered, counted when they arrive.
    int requestCount(const std::string& path) const;
    int totalRequests() const;

    // A URL on 127.0.0.1 where nothing listens: the port was free a moment ago.
    static std::string closedPortUrl(const std::string& path);

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace notar2::test
