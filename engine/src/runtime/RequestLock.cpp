#include "runtime/RequestLock.h"

namespace notar2 {
namespace {

// At namespace scope rather than a function's static, which would need a guard variable and
// an exit-time destructor.
std::recursive_mutex requestMutex;

}  // namespace

std::unique_lock<std::recursive_mutex> lockRequests() {
    return std::unique_lock<std::recursive_mutex>(requestMutex);
}

}  // namespace notar2
