// What every signing path does around its own work: trace its entry, reset the last-error
// record, acquire the key, run the body, show the status window for a certificate key, and
// answer with the text, the status string and the code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Notar2.h"
#include "api/SigningOptions.h"
#include "paths/ResultText.h"

namespace notar2 {

class SigningKey;

struct PathFrame {
    const char* entering;  // trace line at the start
    const char* exiting;   // trace line at a normal end
    bool traceKeySteps = false;
    // Runs after the reset, before the key; a code other than 1 ends the path with it.
    std::function<int32_t()> beforeKey;
};

// The signed text, or nothing with `code` set to the failure.
using PathBody = std::function<std::optional<ResultText>(SigningKey& key, int32_t& code)>;

NOTAR_RESULT runSigningPath(const NOTAR_PROP& prop, const SigningOptions& options,
                            const PathFrame& frame, const PathBody& body);

}  // namespace notar2
