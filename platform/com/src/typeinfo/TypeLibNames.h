// Member and parameter names compare with ASCII case folding, as the platform's default locale
// does for the identifiers scripts use.
#pragma once

#include "notar2/com/Types.h"

namespace notar2::com::typeinfo {

constexpr char16_t foldCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A letter or underscore, then letters, digits and underscores, all ASCII.
bool isIdentifier(const char* name) noexcept;

bool sameName(const char* a, const char* b) noexcept;
bool sameName(const OLECHAR* a, const char* b) noexcept;

// Copies a name and a help text into new strings for the out-pointers that are not null;
// a null text becomes "".  On failure neither is handed out.
HRESULT documentation(const char* name, const char* help, BSTR* nameOut, BSTR* helpOut) noexcept;

}  // namespace notar2::com::typeinfo
