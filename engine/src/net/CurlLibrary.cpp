#include "net/CurlLibrary.h"

#include <notar2/DynamicLibrary.h>

#include <string>

#include "runtime/Trace.h"

namespace notar2 {
namespace {

// The OpenSSL build of libcurl, by its ABI name; the engine built against its header.
constexpr const char* kCurlLibrary = "libcurl.so.4";

class CurlLibrary {
  public:
    CurlLibrary() : library_(kCurlLibrary) {
        if (!library_) {
            writeTrace("Cannot load " + std::string(kCurlLibrary) + ": " + library_.error() +
                       "\r\n");
            return;
        }
        complete_ = true;
        bind(functions_.easyInit, "curl_easy_init");
        bind(functions_.easyCleanup, "curl_easy_cleanup");
        bind(functions_.easySetopt, "curl_easy_setopt");
        bind(functions_.easyPerform, "curl_easy_perform");
        bind(functions_.easyGetinfo, "curl_easy_getinfo");
        bind(functions_.slistAppend, "curl_slist_append");
        bind(functions_.slistFreeAll, "curl_slist_free_all");
    }

    const CurlFunctions* functions() const { return complete_ ? &functions_ : nullptr; }

  private:
    template <typename Fn>
    void bind(Fn& function, const char* name) {
        function = library_.symbol<Fn>(name);
        complete_ = complete_ && function != nullptr;
    }

    DynamicLibrary library_;
    CurlFunctions functions_{};
    bool complete_ = false;  // loaded, with every function
};

}  // namespace

const CurlFunctions* curlFunctions() {
    // Made on first use, released when the engine's statics are (at its unload).
    static const CurlLibrary library;
    return library.functions();
}

}  // namespace notar2
