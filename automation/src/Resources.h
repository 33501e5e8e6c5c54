// The server's resource table (Resources.cpp), and the ids of its registry scripts in the
// order the classes are registered.
#pragma once

#include "notar2/com/Resources.h"

namespace notar2::automation {

extern const com::Resource kResources[6];

inline constexpr unsigned int kRegistryScripts[] = {102, 103, 104};

}  // namespace notar2::automation
