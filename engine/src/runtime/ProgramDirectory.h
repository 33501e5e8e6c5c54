#pragma once

#include <string>

namespace notar2 {

// The directory of the host program's executable (not of the engine library), with its
// trailing '/'.  A path without any '/' is returned whole.
std::string getProgramDirectory();

}  // namespace notar2
