#include "LoopbackListener.h"

#include <chrono>
#include <stdexcept>

namespace notar2::test {

LoopbackListener::LoopbackListener(httplib::Server& server) : server_(server) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    thread_ = std::thread([this] {
        server_.listen_after_bind();
        done_ = true;
    });
    // stop() is ignored until the accept loop has started, so the destructor could
    // otherwise miss a server that had not got that far.
    while (!server_.is_running() && !done_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (done_) {
        thread_.join();
        throw std::runtime_error("the server on 127.0.0.1 stopped at once");
    }
}

LoopbackListener::~LoopbackListener() {
    server_.stop();
    thread_.join();
}

}  // namespace notar2::test
