#include "EngineLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace notar2::wizard {
namespace {

// The loader reports why a load failed as text only (errno is not kept), ending in the
// system's words for the error when a file could not be opened or read.  The number is
// found back from those words; a file that was read but is no usable library gets ELIBBAD.
int errorNumberOf(const char* message) {
    if (message == nullptr) {
        return ELIBBAD;
    }
    const std::string_view text(message);
    for (int number = 1; number < 134; ++number) {
        const std::string_view words(std::strerror(number));
        if (text.size() > words.size() + 2 && text.substr(text.size() - words.size()) == words &&
            text.substr(text.size() - words.size() - 2, 2) == ": ") {
            return number;
        }
    }
    return ELIBBAD;
}

}  // namespace

EngineLibrary::EngineLibrary(const std::string& fileName) {
    dlerror();
    handle_.reset(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle_) {
        errorNumber_ = errorNumberOf(dlerror());
    }
}

void* EngineLibrary::address(const char* name) const {
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

void EngineLibrary::Unload::operator()(void* handle) const { dlclose(handle); }

}  // namespace notar2::wizard
