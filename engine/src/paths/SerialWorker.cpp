/*
 * Runs jobs on one thread through a single slot guarded by a mutex. busy_ marks the slot as taken
 * from post() until the job has returned, and every wait shares one condition variable.
 */
#include "paths/SerialWorker.h"

#include <utility>

namespace notar2 {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        stop_ = true;
    }
    // The worker may be asleep waiting for work; without this wake-up join() would never return.
    changed_.notify_all();
    thread_.join();
}

void SerialWorker::post(std::function<void()> job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void SerialWorker::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

bool SerialWorker::busy() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

void SerialWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return busy_ || stop_; });
        if (!busy_) {
            return;
        }
        std::function<void()> job = std::move(job_);
        // Unlocked while the job runs, so busy() can answer at once; busy_ stays true, so post()
        // cannot refill the slot early.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace notar2
