// The engine's start-up and termination, run when the library is loaded into and unloaded
// from a process.
#pragma once

namespace notar2 {

// Reads the trace switch, starts the XML libraries, creates the shared parser and loads the
// certificate services.  Never fails: problems are traced and surface in later requests.
void startEngine();

// Undoes startEngine() in reverse order; once per start.
void stopEngine();

}  // namespace notar2
