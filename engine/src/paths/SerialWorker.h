// A thread that runs jobs one after another, at most one waiting: the caller hands over the
// next job and carries on with its own share of the work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace notar2 {

class SerialWorker {
  public:
    // Throws std::system_error when no thread can be started.
    SerialWorker();
    // Runs what was handed over, then stops the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Waits until the previous job has finished, then hands over `job`.  The job must not
    // throw.
    void post(std::function<void()> job);
    // Waits until every job handed over has finished; what they wrote is then visible.
    void wait();
    // Whether a job is handed over or running, without waiting.
    bool busy();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;  // a job is handed over or running
    bool stop_ = false;
    std::thread thread_;  // last: started once everything above is in place
};

}  // namespace notar2
