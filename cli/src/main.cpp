// notar2: sign and verify XML signatures from the command line.
#include <cstdio>
#include <string>

#include "EngineSession.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitEngineMissing = 3;

constexpr const char kUsage[] =
    "Usage: notar2 COMMAND [OPTION]...\n"
    "Create and check XML signatures.\n"
    "\n"
    "Commands:\n"
    "  version     print the engine's version\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help and exit\n";

int printVersion() {
    notar2::cli::EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "notar2: cannot load the engine: %s\n", engine.error().c_str());
        return kExitEngineMissing;
    }
    std::printf("%s\n", engine.version().c_str());
    return 0;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "notar2: %s\nTry 'notar2 --help' for more information.\n",
                 message.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usageError("missing command");
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "version" || command == "--version") {
        if (argc > 2) {
            return usageError("'version' takes no arguments");
        }
        return printVersion();
    }
    return usageError("unknown command '" + command + "'");
}
