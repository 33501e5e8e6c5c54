// Ctrl+C and SIGTERM during a request: the first one asks the engine to stop at its next safe
// point (through the progress callback), so that nothing is half written; a second one ends
// the tool at once.
#pragma once

namespace notar2::cli {

// Installs the handlers of SIGINT and SIGTERM for the life of the object and puts the
// previous ones back afterwards.  One at a time.
class Interruption {
  public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // True once SIGINT or SIGTERM came.  Safe to ask from anywhere, the engine's callback
    // included.
    static bool requested();

    // 130 after SIGINT, 143 after SIGTERM: the status a shell shows for a program the
    // signal ended.
    static int exitStatus();

    // "notar2: cancelled" on standard error; returns exitStatus().
    static int report();
};

}  // namespace notar2::cli
