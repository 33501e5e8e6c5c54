// A carried file's bytes and Base64 text, read the way a digest reads them, for files on
// both sides of the size from which the text is encoded on a second thread: the bytes are
// the file's own, and the text is the one-piece encoding of them whatever the read sizes,
// after a pass broken off and begun again, and when only the text is asked for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "paths/Base64Encoder.h"
#include "paths/CarriedFile.h"
#include "PatternBytes.h"

namespace notar2 {
namespace {

constexpr std::size_t kMiB = 1 << 20;

std::string encodedWhole(const std::string& bytes) {
    Base64Encoder encoder;
    std::string text(Base64Encoder::maxEncodedSize(bytes.size()), '\0');
    std::size_t length = encoder.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), text.data());
    length += encoder.finish(text.data() + length);
    text.resize(length);
    return text;
}

// Everything `file` gives, in reads of `readSize` bytes.
std::string readAll(CarriedFile& file, std::size_t readSize) {
    std::string bytes;
    std::vector<unsigned char> piece(readSize);
    while (const std::size_t count = file.read(piece.data(), piece.size())) {
        bytes.append(reinterpret_cast<const char*>(piece.data()), count);
    }
    return bytes;
}

struct Case {
    const char* name;
    std::size_t size;
    std::size_t readSize;
};

class CarriedFileTest : public ::testing::TestWithParam<Case> {
  protected:
    test::ScratchDir scratch_;
};

TEST_P(CarriedFileTest, BytesAreTheFilesAndTextIsTheirEncoding) {
    const Case& c = GetParam();
    const std::string bytes = patternBytes(c.size, static_cast<unsigned>(c.size));
    const std::string expected = encodedWhole(bytes);
    const std::string path = scratch_.write("carried.bin", bytes).string();

    CarriedFile file(path);
    // A pass broken off within the second piece, as a failed digest would leave it.
    std::vector<unsigned char> some(kMiB + 4099);
    file.rewind();
    file.read(some.data(), some.size());
    file.read(some.data(), some.size());

    file.rewind();
    EXPECT_EQ(readAll(file, c.readSize), bytes);
    EXPECT_EQ(file.base64(), expected);
    EXPECT_EQ(readAll(file, c.readSize), "");  // at the end it stays at the end

    // A second whole pass gives the same again.
    file.rewind();
    EXPECT_EQ(readAll(file, c.readSize), bytes);
    EXPECT_EQ(file.base64(), expected);

    // Handed over where it was written, a large file's text after room for what precedes it.
    const std::size_t length = expected.size();
    const std::size_t offset = file.textOffset();
    EXPECT_EQ(offset > 0, c.size >= 8 * kMiB);
    char* block = file.releaseText(offset + length + 1);
    EXPECT_EQ(std::string(block + offset, length), expected);
    std::free(block);
}

TEST_P(CarriedFileTest, TextWithoutAnyReadIsMadeInOnePass) {
    const Case& c = GetParam();
    const std::string bytes = patternBytes(c.size, 7);
    const std::string path = scratch_.write("carried.bin", bytes).string();
    CarriedFile file(path);
    EXPECT_EQ(file.base64(), encodedWhole(bytes));
}

// Sizes around the two-thread limit (8 MiB) and around whole pieces, read in the digest's
// small reads, in reads that straddle pieces, and in reads larger than a piece.
const Case kCases[] = {
    {"small", 3 * kMiB + 1, 4096},
    {"justBelowTwoThreads", 8 * kMiB - 1, 1024},
    {"atTwoThreads", 8 * kMiB, 4096},
    {"twoThreadsOddEnd", 8 * kMiB + 2, 3 * kMiB + 5},
    {"twoThreadsManyPieces", 13 * kMiB + 12345, 65536},
};

INSTANTIATE_TEST_SUITE_P(Sizes, CarriedFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace notar2
