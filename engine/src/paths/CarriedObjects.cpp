#include "paths/CarriedObjects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>

#include "mime/MimeTypes.h"
#include "paths/FileContent.h"
#include "xml/DocumentWriter.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

std::string randomMark() {
    static const char kHex[] = "0123456789abcdef";
    std::string mark = "notar2-carried-";
    std::uint64_t bits[2] = {};
    try {
        std::random_device random;
        bits[0] = (std::uint64_t{random()} << 32) | random();
        bits[1] = (std::uint64_t{random()} << 32) | random();
    } catch (...) {
        // No entropy source: a weaker mark only makes the fallback below a little likelier.
        bits[0] =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        bits[1] = reinterpret_cast<std::uintptr_t>(&mark);
    }
    for (const std::uint64_t word : bits) {
        for (int shift = 60; shift >= 0; shift -= 4) {
            mark += kHex[(word >> shift) & 15];
        }
    }
    return mark + "-";
}

}  // namespace

CarriedObjects::CarriedObjects() : mark_(randomMark()) {}

void CarriedObjects::add(xercesc::DOMElement* object, const std::string& id,
                         const std::string& fileName) {
    auto file = std::make_unique<CarriedFile>(fileName);
    setIdAttribute(object, id);
    object->setAttributeNS(nullptr, XmlText("MimeType"), XmlText(getMimeType(fileName)));
    object->setAttributeNS(nullptr, XmlText("Encoding"), XmlText("Base64"));
    // Ended by a letter, so that no placeholder is the start of another.
    std::string placeholder = mark_ + std::to_string(carried_.size()) + "x";
    xercesc::DOMText* text = object->getOwnerDocument()->createTextNode(XmlText(placeholder));
    object->appendChild(text);
    sources_[id] = file.get();
    carried_.push_back({std::move(file), std::move(placeholder), text});
}

std::uint64_t CarriedObjects::bytes() const {
    std::uint64_t sum = 0;
    for (const Carried& c : carried_) {
        sum += c.file->size();
    }
    return sum;
}

ResultText CarriedObjects::write(xercesc::DOMDocument* document) {
    const std::string frame = serializeDocument(document);

    struct Piece {
        std::size_t at;
        const Carried* carried;
    };
    std::vector<Piece> pieces;
    std::size_t length = frame.size();
    bool placed = true;
    for (const Carried& c : carried_) {
        const auto at = frame.find(c.placeholder);
        // The mark is random, so a copy elsewhere in the document is next to impossible;
        // should it happen, the texts are put in the document itself.
        placed = placed && at != std::string::npos &&
                 frame.find(c.placeholder, at + 1) == std::string::npos;
        pieces.push_back({at, &c});
        length = length - c.placeholder.size() + c.file->base64().size();
    }
    if (!placed) {
        for (const Carried& c : carried_) {
            c.text->setData(XmlText(c.file->base64()));
        }
        return ResultText(serializeDocument(document));
    }

    if (pieces.empty()) {
        return ResultText(frame);
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.at < b.at; });

    // The largest text's own block becomes the result, and the rest is copied around that
    // text.
    std::size_t largest = 0;
    std::size_t largestAt = pieces[0].at;  // its offset in the result
    for (std::size_t i = 1, shift = 0; i < pieces.size(); ++i) {
        const Carried& before = *pieces[i - 1].carried;
        shift = shift + before.file->base64().size() - before.placeholder.size();
        if (pieces[i].carried->file->base64().size() >
            pieces[largest].carried->file->base64().size()) {
            largest = i;
            largestAt = pieces[i].at + shift;
        }
    }
    CarriedFile& largestFile = *pieces[largest].carried->file;
    const std::size_t largestSize = largestFile.base64().size();
    // The result begins so far before the text, left where it was written, that the frame
    // before it fits; the text is moved only when the room kept before it is too small.
    const std::size_t textAt = largestFile.textOffset();
    const std::size_t resultAt = textAt >= largestAt ? textAt - largestAt : 0;
    char* const block = largestFile.releaseText(resultAt + length + 1);
    ResultText result = ResultText::adoptAt(block, resultAt, length);
    char* const start = result.data();
    if (resultAt + largestAt != textAt) {
        std::memmove(start + largestAt, block + textAt, largestSize);
    }

    char* out = start;
    std::size_t from = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        std::memcpy(out, frame.data() + from, piece.at - from);
        out += piece.at - from;
        if (i == largest) {
            out += largestSize;
        } else {
            const std::string_view text = piece.carried->file->base64();
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        }
        from = piece.at + piece.carried->placeholder.size();
    }
    std::memcpy(out, frame.data() + from, frame.size() - from);
    return result;
}

}  // namespace notar2
