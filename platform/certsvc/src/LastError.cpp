#include "LastError.h"

#include "notar2/certsvc.h"

namespace notar2::certsvc {
namespace {
// A trivial thread-local: one with a destructor would keep the library from being unloaded.
thread_local uint32_t tLastError = CERTSVC_SUCCESS;
}  // namespace

void setLastError(uint32_t code) { tLastError = code; }

}  // namespace notar2::certsvc

extern "C" uint32_t GetLastError(void) { return notar2::certsvc::tLastError; }
