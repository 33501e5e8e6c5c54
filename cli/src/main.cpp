// notar2: sign and verify XML signatures, and keep the certificate store, from the command line.
#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "EngineSession.h"

namespace notar2::cli {
namespace {

// Goes to standard output when help is asked for. A missing or unknown command gets only
// usageError()'s two lines on standard error.
constexpr const char kUsage[] =
    "Usage: notar2 COMMAND [OPTION]... [ARGUMENT]...\n"
    "Create and check XML signatures.\n"
    "\n"
    "Commands:\n"
    "  sign      sign files, elements of an XML document, or a web resource\n"
    "  verify    verify a signature and the certificate it carries\n"
    "  store     list and change the certificate store\n"
    "  version   print the engine's version\n"
    "\n"
    "Run 'notar2 COMMAND --help' for a command's options.\n"
    "\n"
    "Environment: NOTAR2_STORE_DIR (the certificate store), NOTAR2_UI (qt, tty or none: how\n"
    "the engine asks), NOTAR2_CERT (the signing certificate's thumbprint, without asking).\n";

// The arguments arrive already shifted by main(): 'notar2 version --help' comes in as argc 2 with
// argv[1] "--help". Help and stray arguments are dealt with before the engine is loaded, so both
// answers work where it cannot be.
int runVersion(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("Usage: notar2 version\nPrint the engine's version.");
        return kExitOk;
    }
    if (argc > 1) {
        return usageError("version", "no arguments expected");
    }
    const EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "notar2: cannot load the engine: %s\n", engine.error().c_str());
        return kExitEngineMissing;
    }
    std::printf("%s\n", engine.version().c_str());
    return kExitOk;
}

}  // namespace

// An empty command also drops the space before it: "" gives "notar2: missing command" and 'notar2
// --help', while "version" gives "notar2 version: ..." and 'notar2 version --help'. The message is
// printed through %s, so a percent sign typed by the user stays plain text.
int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "notar2%s%s: %s\nTry 'notar2%s%s --help' for more information.\n",
                 *command != '\0' ? " " : "", command, message.c_str(), *command != '\0' ? " " : "",
                 command);
    return kExitUsage;
}

// Takes what getopt returned for a rejected option. getopt answers ':' for a missing argument only
// when the option string starts with a colon; other results are reported as unknown options.
int optionError(const char* command, int result, char** argv) {
    const std::string option = argv[optind - 1];
    return usageError(command, result == ':' ? "option '" + option + "' needs an argument"
                                             : "unknown option '" + option + "'");
}

}  // namespace notar2::cli

int main(int argc, char** argv) {
    using namespace notar2::cli;
    // Must come before argv[1] is made into a string, which a null pointer cannot be.
    if (argc < 2) {
        return usageError("", "missing command");
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    // Each command sees its own name as argv[0].
    if (command == "sign") {
        return runSign(argc - 1, argv + 1);
    }
    if (command == "verify") {
        return runVerify(argc - 1, argv + 1);
    }
    if (command == "store") {
        return runStore(argc - 1, argv + 1);
    }
    if (command == "version" || command == "--version") {
        return runVersion(argc - 1, argv + 1);
    }
    return usageError("", "unknown command '" + command + "'");
}
