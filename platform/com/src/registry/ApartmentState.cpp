/*
 * Counts CoInitialize calls separately for each thread; a thread counts as initialized while its
 * count is above zero.
 */
#include "ApartmentState.h"

#include "notar2/com/ClassLoader.h"

namespace {

thread_local unsigned long initializeCount = 0;

}  // namespace

namespace notar2::com::registry {

bool threadInitialized() { return initializeCount > 0; }

}  // namespace notar2::com::registry

HRESULT CoInitialize(void* /*reserved*/) { return ++initializeCount == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // An extra call must not wrap the unsigned count.
    if (initializeCount > 0) {
        --initializeCount;
    }
}
