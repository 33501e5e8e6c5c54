// Load and unload hooks of the engine library: every dlopen that maps the library starts the
// engine, and the dlclose that unmaps it stops it again.
//
// A host that never unloads the engine stops it at exit instead.  There the XML libraries'
// own static objects are destroyed by exit handlers, before any library destructor runs, and
// terminating the libraries after that frees their memory twice.  So termination is also
// registered as an exit handler once the libraries have started: exit handlers run in reverse
// order of registration, so ours runs before theirs.  At dlclose the same handler runs with
// the library's other exit handlers.  Termination runs once, whichever comes first.
#include <cstdlib>

#include "runtime/Engine.h"
#include "runtime/RequestLock.h"

namespace {

void stopEngineQuietly() {
    // Nothing may escape into the dynamic loader or exit().
    try {
        const auto lock = notar2::lockRequests();
        notar2::stopEngine();
    } catch (...) {
    }
}

__attribute__((constructor)) void onLibraryLoad() {
    try {
        const auto lock = notar2::lockRequests();
        notar2::startEngine();
    } catch (...) {
    }
    std::atexit(stopEngineQuietly);
}

__attribute__((destructor)) void onLibraryUnload() { stopEngineQuietly(); }

}  // namespace
