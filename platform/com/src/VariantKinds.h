// Which VARIANT kinds this runtime knows how to hold, copy and free.
#pragma once

#include "notar2/com/Variant.h"

namespace notar2::com {

// The integer kinds, signed and unsigned, of every width.
bool isIntegerKind(VARTYPE vt);

// A kind a VARIANT may carry by value.
bool isValueKind(VARTYPE vt);

// `vt` as a whole, VT_BYREF included: a value kind, or a reference to one or to a VARIANT.
bool isSupportedKind(VARTYPE vt);

}  // namespace notar2::com
