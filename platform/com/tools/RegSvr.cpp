// notar2-regsvr [-u] FILE: lets an in-process server add its classes to the registry, or
// take them out again.
#include <cstdio>
#include <string>

#include "notar2/DynamicLibrary.h"
#include "notar2/com/ClassLoader.h"

namespace {

// The exit status tells a failed load or registration (1) from a wrong command line (2).
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage() {
    std::fprintf(stderr,
                 "usage: notar2-regsvr [-u] FILE\n"
                 "  Registers the classes of the in-process server FILE; -u removes them.\n");
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // -u counts only once and only ahead of the file. "FILE -u", a second file, an unknown
        // option and an empty argument all end in the usage text.
        if (arg == "-u" && !unregister && file.empty()) {
            unregister = true;
        } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
            file = arg;
        } else {
            return usage();
        }
    }
    // Reached with no arguments or with -u alone.
    if (file.empty()) {
        return usage();
    }
    // A bare file name means the file here, not a search of the library path.
    const std::string loadPath = file.find('/') == std::string::npos ? "./" + file : file;
    // Has to stay in scope until the entry point has returned, since function points into the
    // loaded library.
    const notar2::DynamicLibrary library(loadPath);
    if (!library) {
        std::fprintf(stderr, "notar2-regsvr: cannot load %s: %s\n", file.c_str(),
                     library.error().c_str());
        return kFailed;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both entry points take no arguments and return an HRESULT, so one function type serves for
    // either.
    const auto function = library.symbol<DllRegisterServerFn>(entry);
    if (function == nullptr) {
        std::fprintf(stderr, "notar2-regsvr: %s does not export %s\n", file.c_str(), entry);
        return kFailed;
    }
    const HRESULT hr = function();
    // Stricter than FAILED: a success code other than S_OK, such as S_FALSE, is reported as a
    // failure too.
    if (hr != S_OK) {
        std::fprintf(stderr, "notar2-regsvr: %s of %s failed: 0x%08X\n", entry, file.c_str(),
                     static_cast<unsigned int>(hr));
        return kFailed;
    }
    std::printf("%s %s\n", unregister ? "unregistered" : "registered", file.c_str());
    return 0;
}
