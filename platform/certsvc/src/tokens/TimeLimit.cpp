/*
 * Reads the time limit for token calls from the environment afresh at each call, with ten seconds
 * for missing or unusable values.
 */
#include "tokens/TimeLimit.h"

#include <cstdlib>

namespace notar2::certsvc {

std::chrono::milliseconds tokenTimeLimit() {
    const char* text = std::getenv("NOTAR2_PKCS11_TIMEOUT");
    char* end = nullptr;
    const double seconds = text != nullptr ? std::strtod(text, &end) : 0;
    // The negated comparison also refuses NaN, and the cap keeps the conversion in range: "2.5"
    // gives 2500 ms, "90000" the default.
    if (text == nullptr || end == text || !(seconds > 0) || seconds > 24 * 3600) {
        return std::chrono::seconds(10);
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace notar2::certsvc
