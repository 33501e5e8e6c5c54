// The one place where exceptions stop at the C boundary.  Every export wraps its whole body
// in guardExport, so no exception reaches a C caller.
#pragma once

#include <type_traits>

namespace notar2 {

// Runs `body` and returns its result, or `onException()` when an exception escapes it.
template <typename Body, typename Fallback>
auto guardExport(Body&& body, Fallback&& onException) noexcept -> decltype(body()) {
    static_assert(std::is_nothrow_invocable_v<Fallback>, "the fallback must not throw");
    try {
        return body();
    } catch (...) {
        return onException();
    }
}

// Runs `body`; an exception that escapes it is dropped.
template <typename Body>
void guardExport(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace notar2
