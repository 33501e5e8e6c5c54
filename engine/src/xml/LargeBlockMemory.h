// The memory of the engine's DOM parsers.  A parsed document lives in blocks of half a
// megabyte that the DOM asks for one after another (a 20 MB document takes about 380 MiB);
// from malloc each is a mapping of its own, first touched a 4 KiB page at a time, and those
// page faults cost a third of the parse.  Here large blocks are cut from chunks advised for
// huge pages instead; small requests go to malloc as before.
#pragma once

#include <xercesc/framework/MemoryManager.hpp>

#include <cstddef>
#include <map>
#include <mutex>

namespace notar2 {

class LargeBlockMemory final : public xercesc::MemoryManager {
  public:
    // Requests from this size on are cut from chunks.
    static constexpr std::size_t kLargeBlock = 256 * 1024;
    // Chunks are this large; a request of more than a quarter of it gets a mapping of its own.
    static constexpr std::size_t kChunkSize = 32u << 20;

    LargeBlockMemory() = default;
    LargeBlockMemory(const LargeBlockMemory&) = delete;
    LargeBlockMemory& operator=(const LargeBlockMemory&) = delete;
    ~LargeBlockMemory() override;

    // Throws xercesc::OutOfMemoryException, as the library's own manager does.
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;
    // Exceptions may be caught after the parser, and with it this object, is gone.
    xercesc::MemoryManager* getExceptionMemoryManager() override;

    // Mapped bytes, for tests: chunks and mappings of their own.
    std::size_t mappedBytes() const;

  private:
    struct Mapping {
        std::size_t size = 0;  // bytes mapped from the key on
        std::size_t used = 0;  // bytes handed out from the start; 0 for a block's own mapping
        std::size_t live = 0;  // blocks handed out and not yet given back
        bool chunk = false;
    };

    char* cutFromChunk(std::size_t size);
    static char* map(std::size_t size);
    void unmap(std::map<char*, Mapping>::iterator at);

    mutable std::mutex mutex_;  // the DOM of a document may be released on another thread
    std::map<char*, Mapping> mappings_;
    char* current_ = nullptr;  // the chunk being cut from
};

}  // namespace notar2
