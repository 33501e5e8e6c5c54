// Strings that cross the C boundary.  Result strings are allocated with malloc so that the
// export FreeString can release them whatever allocator the caller uses.
#pragma once

#include <cstddef>
#include <string_view>

namespace notar2 {

// A NUL-terminated copy of `text` for NOTAR_RESULT, or null when memory is exhausted.
char* newResultString(std::string_view text);
// A block for a result text of `length` bytes, its NUL already in place, for the caller to
// fill; null when memory is exhausted.  Like every result string, a block of malloc.
char* newResultBuffer(std::size_t length);
// Makes the text that begins `offset` bytes into `block` (a block of malloc) a result string
// of its own: freeResultString releases the whole block for it.  A large text can so stay
// where it was written, with what goes before it put in front of it.  Returns the text.
// Throws std::bad_alloc, and then releases the block.
char* resultStringInBlock(char* block, std::size_t offset);
void freeResultString(char* text);

// Copies `text` with its NUL into `buffer` of `size` bytes, cutting it to size - 1 bytes.
void copyToCallerBuffer(std::string_view text, char* buffer, std::size_t size);

}  // namespace notar2
