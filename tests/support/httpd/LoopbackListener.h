// Runs a cpp-httplib server on 127.0.0.1, on a free port, on a thread of its own, from
// construction until destruction.  The test servers set their routes first, and declare
// the listener after the server so that it stops before the server goes.
#pragma once

#include <httplib.h>

#include <atomic>
#include <thread>

namespace notar2::test {

class LoopbackListener {
  public:
    // Throws std::runtime_error when it cannot listen.
    explicit LoopbackListener(httplib::Server& server);
    ~LoopbackListener();  // stops the server and joins its thread
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

  private:
    httplib::Server& server_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    int port_ = 0;
};

}  // namespace notar2::test
