// A file carried in Base64 inside a signature document.  Its bytes are read once, when the
// digest of the reference over them is taken, and encoded on the way: the digest covers the
// file's own bytes (what the Base64 transform of the carried text gives back), and the text
// is made from exactly the bytes digested, without decoding it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dsig/ByteSource.h"
#include "paths/Base64Encoder.h"
#include "paths/SerialWorker.h"

namespace notar2 {

class CarriedFile final : public ByteSource {
  public:
    // Opens the file.  Throws std::runtime_error naming it when it cannot be opened.
    explicit CarriedFile(const std::string& fileName);
    ~CarriedFile() override;
    CarriedFile(const CarriedFile&) = delete;
    CarriedFile& operator=(const CarriedFile&) = delete;

    // The file's size as it was opened.
    std::uint64_t size() const { return size_; }

    void rewind() override;
    std::size_t read(unsigned char* to, std::size_t size) override;

    // The Base64 text of the whole file, as read by the last complete pass (one is made here
    // when none was).
    std::string_view base64();

    // Where base64() begins in its block: a large file's text leaves room before it, so that
    // the start of the document can be put in front of it without moving it.
    std::size_t textOffset() const { return headroom_; }

    // Hands over the block holding base64() at textOffset(), grown to at least `size` bytes:
    // a block of malloc that may become the result text itself.  The file is left empty.
    char* releaseText(std::size_t size);

  private:
    bool fill();  // the next piece of the file into a buffer; false at its end
    const unsigned char* piece() const;  // the one the buffer positions are in
    void encodePiece(const unsigned char* piece, std::size_t size);
    void finishText();
    void waitForEncoder();
    bool faultInNextPages();
    void reserveText(std::uint64_t bytes);  // room for the text of that many bytes
    char* text() const { return text_.get() + headroom_; }

    std::string name_;
    std::uint64_t size_ = 0;
    int descriptor_ = -1;       // a regular file, read piece by piece
    std::string content_;       // anything else (a pipe, a device), read whole on opening
    std::uint64_t offset_ = 0;  // of the next piece in the file
    // Two, so that one piece is read and digested while the previous one is being encoded.
    std::vector<unsigned char> buffers_[2];
    int buffer_ = 0;  // the one being read from
    std::size_t bufferAt_ = 0;
    std::size_t bufferEnd_ = 0;

    Base64Encoder encoder_;
    struct Free {
        void operator()(char* text) const;
    };
    std::unique_ptr<char, Free> text_;  // sized up front from the file's size
    std::size_t textCapacity_ = 0;      // of the whole block
    std::size_t headroom_ = 0;
    std::size_t textLength_ = 0;
    std::uint64_t bytesEncoded_ = 0;
    bool complete_ = false;  // the text covers the whole file
    // For a large file, encodes each piece while the digest goes over it; owns encoder_,
    // text_ and textLength_ while it runs a piece.  Last, so that it stops first.
    // How far from the text's start its pages have been faulted in by this thread, which does
    // that while it waits for the encoder: clearing fresh pages took the encoder longer than
    // encoding.
    std::size_t faultedIn_ = 0;
    bool canFaultIn_ = true;
    std::unique_ptr<SerialWorker> encoding_;
};

}  // namespace notar2
