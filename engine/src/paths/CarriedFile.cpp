#include "paths/CarriedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "runtime/LargePages.h"
#include "runtime/PolledFile.h"
#include "runtime/Progress.h"

namespace notar2 {
namespace {

// Large enough to keep system calls rare, small enough to stay in the caches while the
// digest and the encoder both go over it.
constexpr std::size_t kReadPiece = 1 << 20;
// From this size on, a file's pieces are encoded on a second thread while the digest is taken.
constexpr std::uint64_t kEncodeAside = 8 << 20;
// Room before a large file's text for what precedes it in the document (the signature's
// start, its SignedInfo, SignatureValue and KeyInfo): a few kilobytes as a rule.
constexpr std::size_t kHeadroom = 64 << 10;

// Anything but a regular file is read to its end in one go.  Its length is not known before
// its end, so it is reported as a reading of unknown total, which a cancel ends, also while
// the reading waits for a writer that pauses.
std::string readWhole(const std::string& fileName) {
    PolledFile file(fileName);
    Progress* const progress = Progress::current();
    if (progress != nullptr) {
        progress->begin(NOTAR_PHASE_READING, 0);
    }
    std::string content;
    std::vector<char> piece(kReadPiece);
    while (const std::size_t count = file.read(piece.data(), piece.size())) {
        content.append(piece.data(), count);
        if (progress != nullptr && !progress->advance(count)) {
            break;
        }
    }
    if (progress != nullptr) {
        progress->check();
    }
    return content;
}

}  // namespace

void CarriedFile::Free::operator()(char* text) const { std::free(text); }

CarriedFile::CarriedFile(const std::string& fileName) : name_(fileName) {
    descriptor_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        throw std::runtime_error("Cannot open " + fileName + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        content_ = readWhole(fileName);
        size_ = content_.size();
        reserveText(content_.size());
        return;
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
    const bool large = size_ >= kEncodeAside;
    headroom_ = large ? kHeadroom : 0;
    reserveText(static_cast<std::uint64_t>(status.st_size));
    buffers_[0].resize(kReadPiece);
    if (large) {
        buffers_[1].resize(kReadPiece);
        try {
            encoding_ = std::make_unique<SerialWorker>();
        } catch (const std::system_error&) {
            // Without a second thread each piece is encoded where it is read, as before.
        }
    }
}

CarriedFile::~CarriedFile() {
    encoding_.reset();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void CarriedFile::rewind() {
    waitForEncoder();
    offset_ = 0;
    bufferAt_ = bufferEnd_ = 0;
    encoder_ = Base64Encoder();
    textLength_ = 0;
    bytesEncoded_ = 0;
    complete_ = false;
}

bool CarriedFile::fill() {
    // A cancelled request ends the file here: the digest over the part read is thrown away
    // with the request, and the library is left to finish its pass the ordinary way.
    Progress* const progress = Progress::current();
    if (progress != nullptr && progress->cancelled()) {
        return false;
    }
    if (descriptor_ < 0) {
        // The whole content is one piece.
        if (offset_ >= content_.size()) {
            return false;
        }
        offset_ = content_.size();
        bufferAt_ = 0;
        bufferEnd_ = content_.size();
        return true;
    }
    // The other buffer, when there are two: the encoder may still be reading this one.  It
    // has finished with the other, which it was given before this one.
    if (encoding_) {
        buffer_ ^= 1;
    }
    std::vector<unsigned char>& buffer = buffers_[buffer_];
    ssize_t count;
    do {
        count = ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        throw std::runtime_error("Cannot read " + name_);
    }
    offset_ += static_cast<std::uint64_t>(count);
    bufferAt_ = 0;
    bufferEnd_ = static_cast<std::size_t>(count);
    if (progress != nullptr && !progress->advance(static_cast<std::uint64_t>(count))) {
        return false;
    }
    return count > 0;
}

std::size_t CarriedFile::read(unsigned char* to, std::size_t size) {
    if (bufferAt_ == bufferEnd_) {
        if (!fill()) {
            if (!complete_) {
                finishText();
            }
            return 0;
        }
        // Encoded while the bytes are still in the cache, whole: the digest reads every byte.
        encodePiece(piece(), bufferEnd_);
    }
    const std::size_t count = std::min(size, bufferEnd_ - bufferAt_);
    std::memcpy(to, piece() + bufferAt_, count);
    bufferAt_ += count;
    return count;
}

const unsigned char* CarriedFile::piece() const {
    return descriptor_ < 0 ? reinterpret_cast<const unsigned char*>(content_.data())
                           : buffers_[buffer_].data();
}

void CarriedFile::encodePiece(const unsigned char* piece, std::size_t size) {
    bytesEncoded_ += size;
    reserveText(bytesEncoded_);
    auto encode = [this, piece, size] {
        textLength_ += encoder_.encode(piece, size, text() + textLength_);
    };
    if (encoding_) {
        while (encoding_->busy() && faultInNextPages()) {
        }
        encoding_->post(encode);
    } else {
        encode();
    }
}

bool CarriedFile::faultInNextPages() {
    // A large page at a time, on large-page boundaries, up to the end of the block.
    constexpr std::size_t kStep = 2 << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(text_.get());
    const std::uintptr_t from = (start + faultedIn_ + kStep - 1) & ~(std::uintptr_t{kStep} - 1);
    const std::uintptr_t to = from + kStep;
    if (!canFaultIn_ || to > start + textCapacity_) {
        return false;
    }
    // The contents stay as they are, so it does not matter whether the encoder got there
    // first.  A kernel without MADV_POPULATE_WRITE says so once, and the encoder then faults
    // every page in itself, as before.
    if (::madvise(reinterpret_cast<void*>(from), kStep, MADV_POPULATE_WRITE) != 0) {
        canFaultIn_ = false;
        return false;
    }
    faultedIn_ = to - start;
    return true;
}

void CarriedFile::finishText() {
    waitForEncoder();
    reserveText(bytesEncoded_);
    textLength_ += encoder_.finish(text() + textLength_);
    complete_ = true;
}

void CarriedFile::waitForEncoder() {
    if (encoding_) {
        encoding_->wait();
    }
}

std::string_view CarriedFile::base64() {
    if (!complete_) {
        rewind();
        std::vector<unsigned char> scratch(kReadPiece);
        while (read(scratch.data(), scratch.size()) > 0) {
        }
    }
    return {text(), textLength_};
}

void CarriedFile::reserveText(std::uint64_t bytes) {
    const std::size_t needed = headroom_ + Base64Encoder::maxEncodedSize(bytes);
    if (needed <= textCapacity_ && text_) {
        return;
    }
    // Sized once from the file's size; only a file that grew since it was opened gets here
    // again, and then gets room for twice as much.
    const std::size_t capacity = std::max(needed, textCapacity_ * 2);
    waitForEncoder();  // the block may move
    char* grown = static_cast<char*>(std::realloc(text_.get(), std::max<std::size_t>(capacity, 1)));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    text_.release();
    text_.reset(grown);
    textCapacity_ = capacity;
    faultedIn_ = 0;
    adviseLargePages(grown, capacity);
}

char* CarriedFile::releaseText(std::size_t size) {
    base64();  // the text is complete
    if (size > textCapacity_) {
        // A large block grows in place (its pages are remapped, not copied).
        char* grown = static_cast<char*>(std::realloc(text_.get(), size));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        text_.release();
        text_.reset(grown);
    }
    rewind();
    textCapacity_ = 0;
    return text_.release();
}

}  // namespace notar2
