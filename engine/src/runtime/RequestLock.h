// The engine keeps process-wide state (last-error record, parser, chosen certificate, the
// security library's crypto provider), so its requests run one at a time: every export that
// touches that state holds this lock for its whole run, dialogs included.  It is recursive so
// that a request made again on the same thread (from a dialog's event loop) runs as it always
// did instead of waiting for itself.  Starting and stopping the engine hold it too: a host
// that loads the engine on one thread while another thread's request runs then sees the
// started state through the lock, not only through the dynamic loader's own.
#pragma once

#include <mutex>

namespace notar2 {

std::unique_lock<std::recursive_mutex> lockRequests();

}  // namespace notar2
