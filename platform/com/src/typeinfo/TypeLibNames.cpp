/*
 * Decides what counts as an identifier and when two names are the same, and makes the string
 * copies for documentation calls. Both sameName overloads run through one template, which compares
 * code units after folding ASCII case.
 */
#include "TypeLibNames.h"

#include "notar2/com/Bstr.h"

namespace notar2::com::typeinfo {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// char may be signed: without the cast, byte 0xE9 could widen to 0xFFE9 instead of 0x00E9 and miss
// the same character in UTF-16.
char16_t unit(char c) { return static_cast<unsigned char>(c); }
char16_t unit(char16_t c) { return c; }

template <typename Char>
bool equalFolded(const Char* a, const char* b) {
    // Null equals nothing, not even another null.
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (; *a != 0 && *b != 0; ++a, ++b) {
        if (foldCase(unit(*a)) != foldCase(unit(*b))) {
            return false;
        }
    }
    // Both must end together, or "Name" would match "Names".
    return *a == 0 && *b == 0;
}

}  // namespace

bool isIdentifier(const char* name) noexcept {
    // An empty string fails here too, as its terminator is no letter.
    if (name == nullptr || !isLetter(*name)) {
        return false;
    }
    for (++name; *name != 0; ++name) {
        if (!isLetter(*name) && !isDigit(*name)) {
            return false;
        }
    }
    return true;
}

bool sameName(const char* a, const char* b) noexcept { return equalFolded(a, b); }
bool sameName(const OLECHAR* a, const char* b) noexcept { return equalFolded(a, b); }

HRESULT documentation(const char* name, const char* help, BSTR* nameOut, BSTR* helpOut) noexcept {
    // Both copies are made before either out-pointer is written. If the second fails, the first is
    // freed by its Bstr and the caller's pointers stay untouched.
    Bstr nameCopy;
    Bstr helpCopy;
    if (nameOut != nullptr) {
        nameCopy = Bstr::fromUtf8(name != nullptr ? name : "");
        if (nameCopy.get() == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    if (helpOut != nullptr) {
        helpCopy = Bstr::fromUtf8(help != nullptr ? help : "");
        if (helpCopy.get() == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    if (nameOut != nullptr) {
        *nameOut = nameCopy.detach();
    }
    if (helpOut != nullptr) {
        *helpOut = helpCopy.detach();
    }
    return S_OK;
}

}  // namespace notar2::com::typeinfo
