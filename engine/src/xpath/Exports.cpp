// The module's one export: its function table.  Nothing may escape into the engine.
#include <notar2/XPathModuleInterface.h>

#include <cstring>
#include <string>

#include "XPathEvaluation.h"
#include "XalanRuntime.h"

namespace {

// Cuts the message to the buffer and ends it with a zero byte; a null buffer or size 0 takes no
// text. With size 8 and a 10-byte message, 7 bytes are copied and buffer[7] holds the terminator.
void copyMessage(const std::string& message, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const size_t length = message.size() < size - 1 ? message.size() : size - 1;
    std::memcpy(buffer, message.data(), length);
    buffer[length] = '\0';
}

// The buffer is written only on failure; after a successful start it keeps what it held.
int start(char* why, size_t whySize) {
    try {
        std::string message;
        if (notar2::xpath::startXalan(message)) {
            return NOTAR2_XPATH_OK;
        }
        copyMessage(message, why, whySize);
    } catch (...) {
        copyMessage("Xalan did not start", why, whySize);
    }
    return NOTAR2_XPATH_START_FAILED;
}

// There is no return value to report through, so an error while stopping is dropped.
void stop() {
    try {
        notar2::xpath::stopXalan();
    } catch (...) {
    }
}

int evaluate(const Notar2XPathQuery* query, const Notar2XPathBudget* budget, Notar2XPathNodeFn add,
             void* sink, char* why, size_t whySize) {
    try {
        std::string message;
        const int code = notar2::xpath::evaluate(*query, *budget, add, sink, message);
        // Copied on success too: the message is then empty, which leaves an empty string instead
        // of old text in the buffer.
        copyMessage(message, why, whySize);
        return code;
    } catch (...) {
        copyMessage("The XPath expression could not be evaluated", why, whySize);
    }
    return NOTAR2_XPATH_FAILED;
}

int filter(const Notar2XPathFilterStep* steps, size_t count, const Notar2XPathInput* input,
           const Notar2XPathBudget* budget, Notar2XPathNodeFn add, void* sink, char* why,
           size_t whySize) {
    try {
        std::string message;
        const int code = notar2::xpath::filter(steps, count, *input, *budget, add, sink, message);
        copyMessage(message, why, whySize);
        return code;
    } catch (...) {
        copyMessage("The XPath filter could not be evaluated", why, whySize);
    }
    return NOTAR2_XPATH_FAILED;
}

// Filled by position, so the order here must follow the members of the interface struct.
constexpr Notar2XPathModule kModule = {NOTAR2_XPATH_MODULE_VERSION, start, stop, evaluate, filter};

}  // namespace

// C linkage keeps the symbol name plain for a lookup by name. The table is static, so the pointer
// holds while the module is loaded.
extern "C" __attribute__((visibility("default"))) const Notar2XPathModule* notar2_xpath_module() {
    return &kModule;
}
