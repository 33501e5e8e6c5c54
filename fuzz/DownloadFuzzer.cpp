// The revocation-list download on a fuzzed HTTP answer: status line, headers and body as a
// server on 127.0.0.1 sends them, read through the download's limits into the cache folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzInput.h"
#include "crl/Download.h"
#include "runtime/Engine.h"

namespace {

int listener = -1;
int port = 0;
std::atomic<bool> stopping{false};

void listenOnLoopback() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::abort();
    }
    port = ntohs(address.sin_port);
}

// Answers every request with `answer`, whatever was asked (a redirect is followed to this
// server again), until `stopping` is set.
void answerAll(const std::string& answer) {
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (stopping) {
            if (client >= 0) {
                ::close(client);
            }
            return;
        }
        if (client < 0) {
            continue;
        }
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        std::size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n =
                ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(client);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    notar2::fuzz::scratchFolder();
    // Downloads go to the local server here, not to the closed port the other fuzzers use.
    setenv("no_proxy", "127.0.0.1", 1);
    notar2::startEngine();
    listenOnLoopback();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    stopping = false;
    std::thread server(answerAll, answer);
    notar2::downloadFile("http://127.0.0.1:" + std::to_string(port) + "/fuzz.crl",
                         notar2::fuzz::scratchFolder() + "/");
    // Wake the server from its accept with a connection that closes at once.
    stopping = true;
    const int nudge = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    (void)::connect(nudge, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(nudge);
    server.join();
    return 0;
}
