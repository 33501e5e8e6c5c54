// Calls into the module that may hang (a dead reader, a stuck daemon behind the proxy) run on
// a thread of their own and are given up after NOTAR2_PKCS11_TIMEOUT seconds (default 10).
// A module that crashes cannot be guarded in the process; NOTAR2_PKCS11_MODULE=none is the
// way around it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tokens/Pkcs11Module.h"

namespace notar2::certsvc {

std::chrono::milliseconds tokenTimeLimit();

// The result of `work`, or nothing when it did not finish in time; the module is then
// abandoned for the rest of the process and the thread left where it hangs.
template <typename T>
std::optional<T> runWithTimeLimit(std::function<T()> work) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread worker;
    try {
        worker = std::thread([outcome, work = std::move(work)] {
            std::optional<T> result;
            try {
                result = work();
            } catch (...) {
                result = T{};
            }
            const std::lock_guard<std::mutex> lock(outcome->mutex);
            outcome->result = std::move(result);
            outcome->done.notify_all();
        });
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to spare: no tokens this time
    }
    std::unique_lock<std::mutex> lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, tokenTimeLimit(),
                                [&] { return outcome->result.has_value(); })) {
        lock.unlock();
        abandonTokenModule();
        worker.detach();
        return std::nullopt;
    }
    lock.unlock();
    // Joined rather than detached, so the thread is out of this library before it can go.
    worker.join();
    return std::move(outcome->result);
}

}  // namespace notar2::certsvc
