#include "xml/LargeBlockMemory.h"

#include <sys/mman.h>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdint>
#include <cstdlib>

namespace notar2 {
namespace {

constexpr std::size_t kHugePage = 2u << 20;
// In front of each block cut from a chunk: its size.  A whole cache line, so that blocks
// stay aligned as malloc's are and more.
constexpr std::size_t kHeader = 64;

std::size_t roundUp(std::size_t size, std::size_t to) { return (size + to - 1) / to * to; }

}  // namespace

LargeBlockMemory::~LargeBlockMemory() {
    for (auto at = mappings_.begin(); at != mappings_.end();) {
        ::munmap(at->first, at->second.size);
        at = mappings_.erase(at);
    }
}

char* LargeBlockMemory::map(std::size_t size) {
    // Aligned to a huge page, so that the kernel can back the whole mapping with them.
    const std::size_t reserved = size + kHugePage;
    void* mapped =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const std::size_t tail = start + reserved - (aligned + size);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    auto* block = reinterpret_cast<char*>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return block;
}

void LargeBlockMemory::unmap(std::map<char*, Mapping>::iterator at) {
    if (at->first == current_) {
        current_ = nullptr;
    }
    ::munmap(at->first, at->second.size);
    mappings_.erase(at);
}

char* LargeBlockMemory::cutFromChunk(std::size_t size) {
    const std::size_t needed = kHeader + roundUp(size, kHeader);
    auto at = current_ != nullptr ? mappings_.find(current_) : mappings_.end();
    if (at == mappings_.end() || at->second.used + needed > at->second.size) {
        char* chunk = map(kChunkSize);
        if (chunk == nullptr) {
            return nullptr;
        }
        // The chunk given up stays until its last block comes back.
        at = mappings_.emplace(chunk, Mapping{kChunkSize, 0, 0, true}).first;
        current_ = chunk;
    }
    char* header = at->first + at->second.used;
    at->second.used += needed;
    ++at->second.live;
    *reinterpret_cast<std::size_t*>(header) = needed;
    return header + kHeader;
}

void* LargeBlockMemory::allocate(XMLSize_t size) {
    void* block = nullptr;
    if (size < kLargeBlock) {
        block = std::malloc(size != 0 ? size : 1);
    } else {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (size > kChunkSize / 4) {
            const std::size_t mapped = roundUp(size, kHugePage);
            if (char* own = map(mapped)) {
                mappings_.emplace(own, Mapping{mapped, 0, 1, false});
                block = own;
            }
        } else {
            block = cutFromChunk(size);
        }
    }
    if (block == nullptr) {
        throw xercesc::OutOfMemoryException();
    }
    return block;
}

void LargeBlockMemory::deallocate(void* p) {
    if (p == nullptr) {
        return;
    }
    auto* block = static_cast<char*>(p);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The mapping that starts at or before the block, if the block lies in it.
        auto at = mappings_.upper_bound(block);
        if (at != mappings_.begin()) {
            --at;
            Mapping& mapping = at->second;
            if (block < at->first + mapping.size) {
                if (--mapping.live > 0) {
                    // A large block given back while others of its chunk still live: its
                    // whole huge pages go back to the system now.
                    char* header = block - kHeader;
                    const auto first = roundUp(reinterpret_cast<std::uintptr_t>(header), kHugePage);
                    const auto end = (reinterpret_cast<std::uintptr_t>(header) +
                                      *reinterpret_cast<std::size_t*>(header)) /
                                     kHugePage * kHugePage;
                    if (end > first) {
                        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
                    }
                } else if (at->first == current_) {
                    mapping.used = 0;  // kept for the next document
                } else {
                    unmap(at);
                }
                return;
            }
        }
    }
    std::free(p);
}

xercesc::MemoryManager* LargeBlockMemory::getExceptionMemoryManager() {
    return xercesc::XMLPlatformUtils::fgMemoryManager;
}

std::size_t LargeBlockMemory::mappedBytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t total = 0;
    for (const auto& [start, mapping] : mappings_) {
        total += mapping.size;
    }
    return total;
}

}  // namespace notar2
