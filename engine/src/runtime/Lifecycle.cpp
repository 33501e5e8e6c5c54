// Load and unload hooks of the engine library: every dlopen that maps the library starts the
// engine, and the dlclose that unmaps it stops it again.
#include "runtime/Engine.h"

namespace {

// Nothing may escape into the dynamic loader: start-up reports its problems in the trace.
__attribute__((constructor)) void onLibraryLoad() {
    try {
        notar2::startEngine();
    } catch (...) {
    }
}

__attribute__((destructor)) void onLibraryUnload() {
    try {
        notar2::stopEngine();
    } catch (...) {
    }
}

}  // namespace
