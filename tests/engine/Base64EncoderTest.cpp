// The engine's Base64 encoder against the XML-Security library's own, whose text layout the
// signature documents have always had: every length around the line and group edges, and
// the same bytes fed in pieces of every kind.
#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <string>
#include <vector>

#include "paths/Base64Encoder.h"
#include "PatternBytes.h"
#include "XmlLibrariesTest.h"

namespace notar2 {
namespace {

// The library's encoding of `bytes`, fed in pieces of `piece` bytes.
std::string libraryBase64(const std::string& bytes, std::size_t piece) {
    // This is the reference side of each comparison; one encoder sees all the pieces, so groups
    // and lines run on from one piece to the next.
    XSCryptCryptoBase64 encoder;
    encoder.encodeInit();
    // Base64 turns three bytes into four characters and adds line breaks, so twice the input is
    // ample; the 16 leave room for the last call when the input is empty.
    std::vector<unsigned char> out(bytes.size() * 2 + 16);
    std::string text;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto count = static_cast<unsigned int>(std::min(piece, bytes.size() - at));
        const unsigned int length =
            encoder.encode(in + at, count, out.data(), static_cast<unsigned int>(out.size()));
        text.append(reinterpret_cast<const char*>(out.data()), length);
    }
    // Bytes of an unfinished group stay in the encoder until this call, which writes them with
    // their padding.
    const unsigned int rest =
        encoder.encodeFinish(out.data(), static_cast<unsigned int>(out.size()));
    return text.append(reinterpret_cast<const char*>(out.data()), rest);
}

// Feeds our encoder in the same way as the library's, but gives each call a buffer sized by
// maxEncodedSize, so that the bound callers rely on is exercised as well.
std::string ourBase64(const std::string& bytes, std::size_t piece) {
    Base64Encoder encoder;
    std::string text;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t count = std::min(piece, bytes.size() - at);
        // Up to two bytes of an unfinished group can remain from the piece before and come out
        // with this one, hence the 2 on top of count.
        std::string out(Base64Encoder::maxEncodedSize(count + 2), '\0');
        out.resize(encoder.encode(in + at, count, out.data()));
        text += out;
    }
    // What is left at the end is at most one group, which is four characters with padding.
    std::string last(4, '\0');
    last.resize(encoder.finish(last.data()));
    // The bound must also hold for the whole text, however the input was divided.
    EXPECT_LE(text.size() + last.size(), Base64Encoder::maxEncodedSize(bytes.size()));
    return text + last;
}

class Base64EncoderTest : public XmlLibrariesTest {};

TEST_F(Base64EncoderTest, EveryLengthInOnePieceIsLaidOutAsTheLibraryDoes) {
    for (std::size_t size = 0; size <= 1000; ++size) {
        const std::string bytes = patternBytes(size, static_cast<unsigned>(size));
        // A piece one byte longer than the input makes the loop run once, or not at all for length
        // 0, where only the finishing call is left.
        ASSERT_EQ(ourBase64(bytes, bytes.size() + 1), libraryBase64(bytes, bytes.size() + 1))
            << size << " bytes";
    }
}

TEST_F(Base64EncoderTest, PiecesOfAnySizeGiveOneContinuousText) {
    // 3089 bytes are 1029 groups and two bytes over, so the text ends in a padded group.
    const std::string bytes = patternBytes(3 * 1024 + 17, 7);
    const std::string whole = libraryBase64(bytes, bytes.size());
    // 57 bytes make 19 groups, or 76 characters, the classic MIME line; 56 and 58 fall on either
    // side of it, and 1 to 5 split the groups in every way.
    for (const std::size_t piece : {1, 2, 3, 4, 5, 56, 57, 58, 100, 1000, 1024}) {
        EXPECT_EQ(ourBase64(bytes, piece), whole) << "pieces of " << piece;
        EXPECT_EQ(libraryBase64(bytes, piece), whole) << "library, pieces of " << piece;
    }
}

TEST_F(Base64EncoderTest, TheEnginesReadPieceSizeAcrossSeveralPieces) {
    // 1024000 leaves a remainder of 1 when divided by 3, so the full pieces do not end on a group
    // edge and the encoder has to carry bytes across.
    const std::string bytes = patternBytes(2 * 1024000 + 4321, 9);
    EXPECT_EQ(ourBase64(bytes, 1024000), libraryBase64(bytes, 1024000));
    // Our side takes two pieces here and the library three, so the texts agree only if the
    // division leaves no trace.
    EXPECT_EQ(ourBase64(bytes, 1 << 20), libraryBase64(bytes, 1024000));
}

}  // namespace
}  // namespace notar2
