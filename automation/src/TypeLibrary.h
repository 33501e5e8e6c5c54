// The type library NOTAR2COMLib that the server carries and registers: the dual interfaces
// with their members in function-table order (INotar2 and IProp2 to IProp6 repeating their
// bases' members before their own), and the three classes.
#pragma once

#include "notar2/com/TypeLib.h"

namespace notar2::automation {

extern const com::TypeLibDescription kTypeLibrary;

inline constexpr WORD kTypeLibraryMajor = 1;
inline constexpr WORD kTypeLibraryMinor = 0;

}  // namespace notar2::automation
