#include "Interruption.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace notar2::cli {
namespace {

// Written by the handler only; sig_atomic_t is what a handler may write.
volatile sig_atomic_t receivedSignal = 0;
// Whether standard error is a terminal, asked before any signal can come.
volatile sig_atomic_t onTerminal = 0;

// Said at the first Ctrl+C, which may come while the engine waits at one of its own prompts
// and reaches no safe point before it is answered.
constexpr char kStopping[] = "\r\033[Knotar2: stopping; Ctrl+C again quits at once\n";

struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void onInterrupt(int signal) {
    if (receivedSignal != 0) {
        // The second one: the user does not want to wait for the engine's next safe point.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    receivedSignal = signal;
    if (signal == SIGINT && onTerminal != 0) {
        const int saved = errno;
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kStopping, sizeof kStopping - 1);
        errno = saved;
    }
}

}  // namespace

Interruption::Interruption() {
    receivedSignal = 0;
    onTerminal = ::isatty(STDERR_FILENO) == 1 ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The engine's reads and writes carry on; the flag is what stops the request.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
}

Interruption::~Interruption() {
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
}

bool Interruption::requested() { return receivedSignal != 0; }

int Interruption::exitStatus() { return 128 + (receivedSignal != 0 ? receivedSignal : SIGINT); }

int Interruption::report() {
    std::fputs("notar2: cancelled\n", stderr);
    return exitStatus();
}

}  // namespace notar2::cli
