// The validation policy reader on a fuzzed file: read or refused with a reason, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "policy/PolicyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto policy = notar2::readPolicy(text, error);
    if (!policy && error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
