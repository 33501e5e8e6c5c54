// Whether the calling thread has initialized the runtime.
#pragma once

namespace notar2::com::registry {

bool threadInitialized();

}  // namespace notar2::com::registry
