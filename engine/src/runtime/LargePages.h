// Advice that a large block be backed by 2 MB pages where the kernel can: a page fault per
// 2 MB instead of per 4 KB while a large text is written, where faults were a third of the
// time of an enveloping run.  Only advice: the contents are the same without it.
#pragma once

#include <cstddef>

namespace notar2 {

// Advises the whole 2 MB pages that lie inside [block, block + size); nothing for less.
void adviseLargePages(char* block, std::size_t size);

}  // namespace notar2
