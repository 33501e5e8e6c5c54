// Numbers written as text, as VARIANT conversions read and write them.
#pragma once

#include <cstdint>

#include "notar2/com/Types.h"

namespace notar2::com {

struct DecimalText {
    bool valid = false;     // blanks, an optional sign, digits with an optional fraction, blanks
    bool overflow = false;  // beyond 64 bits once rounded
    bool zero = false;      // every digit 0, fraction included
    int64_t rounded = 0;    // to the nearest integer, halves to even
};

// Reads the `length` characters at `text` (which may be null when length is 0).
DecimalText readDecimal(const OLECHAR* text, unsigned int length);

// A new BSTR holding `value` in decimal; null when memory runs out.
BSTR formatDecimal(int64_t value);

}  // namespace notar2::com
