// The thread's last error, as GetLastError reports it.
#pragma once

#include <cstdint>

namespace notar2::certsvc {

void setLastError(uint32_t code);

// Sets `code` and returns `result`: `return fail(CRYPT_E_NOT_FOUND, nullptr);`
template <typename T>
T fail(uint32_t code, T result) {
    setLastError(code);
    return result;
}

inline int fail(uint32_t code) { return fail(code, 0); }

}  // namespace notar2::certsvc
