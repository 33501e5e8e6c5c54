// The module's one export: its function table.  Nothing may escape into the engine.
#include <notar2/XPathModuleInterface.h>

#include <cstring>
#include <string>

#include "XalanRuntime.h"

namespace {

void copyMessage(const std::string& message, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    const size_t length = message.size() < size - 1 ? message.size() : size - 1;
    std::memcpy(buffer, message.data(), length);
    buffer[length] = '\0';
}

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

void stop() {
    try {
        notar2::xpath::stopXalan();
    } catch (...) {
    }
}

constexpr Notar2XPathModule kModule = {NOTAR2_XPATH_MODULE_VERSION, start, stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Notar2XPathModule* notar2_xpath_module() {
    return &kModule;
}
