/*
 * Chooses where dialogs appear, from NOTAR2_UI first and the display variables second, and starts
 * the desktop's opener for files.
 */
#include "dialogs/DialogBackend.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace notar2 {
namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::unique_ptr<DialogBackend> terminalOrNone() {
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The open fails in a process without a controlling terminal, such as a daemon.
    if (terminal < 0) {
        return makeNonInteractiveDialogBackend();
    }
    return makeOwnedTerminalDialogBackend(terminal);
}

// Takes the fallback as a function, so the terminal is opened only after Qt has failed to load.
std::unique_ptr<DialogBackend> qtOr(std::unique_ptr<DialogBackend> (*fallback)()) {
    if (auto qt = makeQtDialogBackend()) {
        return qt;
    }
    return fallback();
}

}  // namespace

std::unique_ptr<DialogBackend> chooseDialogBackend() {
    const char* choice = std::getenv("NOTAR2_UI");
    const std::string ui = choice != nullptr ? choice : "";
    if (ui == "none") {
        return makeNonInteractiveDialogBackend();
    }
    if (ui == "tty") {
        return terminalOrNone();
    }
    if (ui == "qt") {
        return qtOr(makeNonInteractiveDialogBackend);
    }
    // Reached when NOTAR2_UI is unset and also when it holds an unknown value. A display variable
    // set to "" counts as unset.
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) {
        return qtOr(terminalOrNone);
    }
    return terminalOrNone();
}

void openWithDesktop(const std::string& path) {
    char program[] = "xdg-open";
    std::string argument = path;
    char* const argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waits for the opener to exit, so that no zombie process is left behind.
        waitpid(child, &status, 0);
    }
}

}  // namespace notar2
