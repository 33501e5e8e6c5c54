// The streamed Base64 decoder against the XML-Security library's own Base64 transform over the
// same text: the same bytes, or a refusal from both, for hand-made edge cases and for many
// generated texts, fed to the streamed decoder as UTF-16 in pieces of several sizes.
#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/transformers/TXFMBase64.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/transformers/TXFMSB.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>
#include <xsec/utils/XSECSafeBuffer.hpp>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dsig/StreamedBase64.h"
#include "XmlLibrariesTest.h"

namespace notar2 {
namespace {

// The library's transform over UTF-8 `text`: the decoded bytes, or nothing when it refuses.
std::optional<std::string> libraryDecode(const std::string& text) {
    // The chain takes ownership of both transforms and deletes them, which is why they are created
    // with a bare new.
    safeBuffer buffer;
    buffer.sbMemcpyIn(text.data(), text.size());
    auto* source = new TXFMSB(nullptr);
    source->setInput(buffer, static_cast<unsigned int>(text.size()));
    TXFMChain chain(source);
    chain.appendTxfm(new TXFMBase64(nullptr, true));
    std::string decoded;
    // Decoding happens as bytes are read, so a refusal can come after some pieces were already
    // collected; those are dropped and only the refusal is reported.
    try {
        XMLByte piece[3000];
        for (unsigned int got; (got = chain.getLastTxfm()->readBytes(piece, sizeof piece)) > 0;) {
            decoded.append(reinterpret_cast<const char*>(piece), got);
        }
    } catch (const XSECCryptoException&) {
        return std::nullopt;
    }
    return decoded;
}

// The lead byte alone decides how many bytes are read, with no check of what follows, so the input
// must be whole, well-formed UTF-8. The generator below takes care never to cut a character for
// this reason.
std::u16string utf16(const std::string& utf8) {
    std::u16string text;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t point = c;
        std::size_t length = 1;
        if (c >= 0xF0) {
            point = c & 0x07;
            length = 4;
        } else if (c >= 0xE0) {
            point = c & 0x0F;
            length = 3;
        } else if (c >= 0xC0) {
            point = c & 0x1F;
            length = 2;
        }
        for (std::size_t k = 1; k < length; ++k) {
            point = point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        // Above 0xFFFF a character takes two units. F0 9F 98 80 gives 0x1F600; less 0x10000 that
        // is 0xF600, whose upper bits 0x3D make 0xD83D and lower ten bits 0x200 make 0xDE00.
        if (point >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(point);
        }
    }
    return text;
}

// The streamed decoder over the UTF-16 form of `text`, handed over in pieces of `piece` units.
std::optional<std::string> streamedDecode(const std::string& text, std::size_t piece) {
    std::string decoded;
    StreamedBase64 decoder([&decoded](const unsigned char* bytes, std::size_t count) {
        decoded.append(reinterpret_cast<const char*>(bytes), count);
    });
    const std::u16string units = utf16(text);
    // `piece` must not be zero, or the loop would not advance. A small piece can part the two
    // units of a surrogate pair, and an empty text reaches finish without any put.
    for (std::size_t at = 0; at < units.size(); at += piece) {
        decoder.put(reinterpret_cast<const XMLCh*>(units.data()) + at,
                    std::min(piece, units.size() - at));
    }
    // The verdict is asked for only after finish, since the end of the text can matter too. Bytes
    // delivered before a refusal are discarded, as in libraryDecode.
    decoder.finish();
    if (decoder.refused()) {
        return std::nullopt;
    }
    return decoded;
}

// Packs three bytes into 24 bits and writes them as four digits, without line breaks. "ABC" is
// 0x414243, which splits into 16, 20, 9, 3 and gives "QUJD"; a lone "D" gives 17 and 0, then two
// paddings: "RA==".
std::string base64Of(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        text += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return text;
}

class StreamedBase64Test : public XmlLibrariesTest {
  protected:

    static void expectSame(const std::string& text) {
        const auto expected = libraryDecode(text);
        // One unit splits every group, three shifts the cut through the four-digit groups, and
        // 1000 and 1024 fall beside and on the edge that the texts below aim at. The last size
        // exceeds the number of units, so the text goes in whole, and it is nonzero even for an
        // empty text.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1000},
                                  std::size_t{1024}, std::size_t{4096}, text.size() + 1}) {
            const auto got = streamedDecode(text, piece);
            ASSERT_EQ(got.has_value(), expected.has_value())
                << "text \"" << text.substr(0, 200) << "\" (" << text.size()
                << " bytes) in pieces of " << piece;
            if (expected) {
                ASSERT_EQ(*got, *expected)
                    << "text of " << text.size() << " bytes, pieces of " << piece;
            }
        }
    }
};

TEST_F(StreamedBase64Test, EdgeCases) {
    const std::string line76(76, 'Q');
    // 1020 digits are 255 whole groups, so the next four characters fill the text up to 1024.
    const std::string at1024 = std::string(1020, 'Q');  // a group ends just before a piece's end
    const std::vector<std::string> kTexts = {
        "",
        "QUJD",
        "QUJDRA==",
        "QUJDRA=",
        "QUJDRA",
        "QUJDREU=",
        "QQ==QUJD",
        "QQ===",
        "====",
        "QUJD\nRA==\n",
        "QU JD\tRA\r\n==",
        "QUJD\fRA==",
        "QUJD*RA==",
        "QUJD\xC3\xA9RA==",
        "QUJD-RA==",
        "QUJ-D",
        "-",
        "QUJDREVG\xF0\x9F\x98\x80",
        line76 + "\n" + line76 + "\n" + line76 + "QQ==",
        at1024 + "QQ==" + "QUJD",  // padding closes the first piece; the next is read anew
        at1024 + "QQ=" + "=QUJD",  // padding across the pieces' edge, then digits
        at1024 + "QUJD-" + std::string(3000, '*') + "QUJD",
        at1024 + "QU" + "-" + "QUJD",
        std::string(1021, 'Q') + "-" + "\xC3\xA9" + "QUJD",
        "=QUJD",
        "Q=UJD",
        "QU=JD",
        "QUJD=",
        "QUJD==Q",
        "QUJD=AAA",
        "\xC3\xA9\xC3\xA9",
        std::string(1019, 'Q') + "=" + std::string(10, 'Q'),
        std::string(1021, 'Q') + "=" + "=" + "QUJD",
        std::string(63, 'Q') + "=" + "QUJD",
        std::string(64, 'Q') + std::string(1500, ' ') + "QUJD",
        std::string(5, 'Q'),
        std::string(67, 'Q'),
        std::string(2048, 'Q') + "Q",
    };
    // A failed ASSERT leaves only expectSame, so the remaining texts are still tried.
    for (const auto& text : kTexts) {
        expectSame(text);
    }
}

TEST_F(StreamedBase64Test, GeneratedTexts) {
    // The fixed seed, used with plain remainders instead of library distributions, yields the same
    // texts on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    const std::vector<std::string> kRare = {
        "=",  "==", "-", "\n",       "\r\n",         " ",
        "\t", "\f", "*", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        std::string text = base64Of(bytes);
        // A few changes, often where the library's pieces end.
        const int changes = static_cast<int>(random() % 4);
        for (int k = 0; k < changes && !text.empty(); ++k) {
            std::size_t at = random() % (text.size() + 1);
            if (random() % 2 == 0) {
                // Moves the place to within five characters before the next multiple of 1024, or
                // onto it: 1500 becomes 2043 to 2048. The min keeps it inside a shorter text.
                at = std::min(text.size(), (at / 1024) * 1024 + 1024 - random() % 6);
            }
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
                ++at;  // not inside the UTF-8 form of a character
            }
            const std::string& rare = kRare[random() % kRare.size()];
            // Only a one-byte character is replaced, since overwriting the first byte of a longer
            // one would leave its other bytes stranded. At the end of the text there is nothing to
            // replace, so the rare string is inserted.
            if (random() % 3 == 0 && at < text.size() &&
                static_cast<unsigned char>(text[at]) < 0x80) {
                text.replace(at, 1, rare);
            } else {
                text.insert(at, rare);
            }
        }
        if (random() % 4 == 0) {
            std::size_t size = random() % (text.size() + 1);  // missing padding or a cut group
            while (size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
                ++size;
            }
            text.resize(size);
        }
        expectSame(text);
        // The ASSERTs in expectSame do not end this function, so without this check a single fault
        // could be reported for thousands of rounds.
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace notar2
