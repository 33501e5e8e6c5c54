// The DOM parsers' memory: blocks of every size class are distinct, aligned and keep their
// bytes; chunks go back to the system when their last block does; a document parsed with it
// is the document parsed with the library's own memory.
#include <gtest/gtest.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "xml/DocumentWriter.h"
#include "xml/LargeBlockMemory.h"
#include "xml/SafeParser.h"

namespace notar2 {
namespace {

constexpr std::size_t kLarge = LargeBlockMemory::kLargeBlock;
constexpr std::size_t kChunk = LargeBlockMemory::kChunkSize;

class LargeBlockMemoryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
    static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }

    test::ScratchDir scratch_;
};

struct Block {
    unsigned char* at;
    std::size_t size;
    unsigned char fill;
};

void fill(const Block& b) { std::memset(b.at, b.fill, b.size); }

bool intact(const Block& b) {
    for (std::size_t i = 0; i < b.size; i += 4093) {
        if (b.at[i] != b.fill) {
            return false;
        }
    }
    return b.size == 0 || b.at[b.size - 1] == b.fill;
}

TEST_F(LargeBlockMemoryTest, BlocksOfEverySizeKeepTheirBytesUntilGivenBack) {
    // Small ones from malloc, large ones cut from a chunk, the largest mapped on their own.
    const std::size_t kSizes[] = {
        0,          1,          100,        kLarge - 1,     kLarge,
        kLarge + 1, 512 * 1024, kChunk / 8, kChunk / 4,     kChunk / 4 + 1,
        kChunk,     kChunk + 1, 512 * 1024, 3 * 1024 * 1024};
    LargeBlockMemory memory;
    std::vector<Block> blocks;
    for (std::size_t size : kSizes) {
        auto* at = static_cast<unsigned char*>(memory.allocate(size));
        ASSERT_NE(at, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 16, 0u) << size;
        blocks.push_back({at, size, static_cast<unsigned char>(blocks.size() + 1)});
        fill(blocks.back());
    }
    for (const Block& b : blocks) {
        EXPECT_TRUE(intact(b)) << b.size;
    }
    // Every other one back first, then the rest: the others are untouched meanwhile.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        memory.deallocate(blocks[i].at);
    }
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_TRUE(intact(blocks[i])) << blocks[i].size;
        memory.deallocate(blocks[i].at);
    }
    memory.deallocate(nullptr);
    // Only the chunk being cut from stays, for the next document.
    EXPECT_LE(memory.mappedBytes(), kChunk);
}

TEST_F(LargeBlockMemoryTest, ChunksGoBackWithTheirLastBlock) {
    LargeBlockMemory memory;
    std::vector<void*> blocks;
    // A document's worth of the DOM's half-megabyte blocks: several chunks.
    for (int i = 0; i < 200; ++i) {
        blocks.push_back(memory.allocate(512 * 1024));
        std::memset(blocks.back(), i, 512 * 1024);
    }
    EXPECT_GE(memory.mappedBytes(), 3 * kChunk);
    for (void* block : blocks) {
        memory.deallocate(block);
    }
    EXPECT_LE(memory.mappedBytes(), kChunk);
    // The kept chunk serves the next document from its start.
    const std::size_t kept = memory.mappedBytes();
    void* again = memory.allocate(512 * 1024);
    EXPECT_EQ(memory.mappedBytes(), kept);
    memory.deallocate(again);
}

TEST_F(LargeBlockMemoryTest, ParsedDocumentIsTheSameAsWithTheLibrarysMemory) {
    // Large enough for the DOM to ask for blocks of half a megabyte, with a long text and
    // long attribute values, which the DOM asks for one by one.
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"entity text\">]>\n"
        "<r xmlns:x=\"urn:x\">";
    for (int i = 0; i < 30000; ++i) {
        xml += "<x:record n=\"" + std::to_string(i) + "\">" + (i % 100 == 0 ? "&e;" : "") +
               std::to_string(i * 7) + "</x:record>\n";
    }
    xml +=
        "<long a=\"" + std::string(300000, 'a') + "\">" + std::string(3000000, 't') + "</long></r>";
    const auto parse = [&xml](xercesc::XercesDOMParser& parser) {
        parser.setDoNamespaces(true);
        parser.setCreateEntityReferenceNodes(true);
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                         "test");
        parser.parse(input);
        EXPECT_EQ(parser.getErrorCount(), 0u);
        return serializeDocument(parser.getDocument());
    };
    xercesc::XercesDOMParser plain;
    const std::string expected = parse(plain);
    SafeParser safe;
    // Twice: the second document reuses what the first gave back.
    // Compared whole, without a listing of megabytes when they differ.
    EXPECT_TRUE(parse(safe.parser()) == expected);
    EXPECT_TRUE(parse(safe.parser()) == expected);
}

}  // namespace
}  // namespace notar2
