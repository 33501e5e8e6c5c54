// A streaming Base64 encoder that lays its text out exactly as the XML-Security library's
// XSCryptCryptoBase64 does (a line feed after every 76 characters of complete groups, none
// after the padded last group), which is the form of the signature documents already made.
// It runs at memory speed, where the library's encoder took a third of an enveloping run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace notar2 {

class Base64Encoder {
  public:
    // The most text `size` input bytes can give, line feeds included.
    static std::size_t maxEncodedSize(std::uint64_t size);

    // Encodes `size` bytes into `out`, which must hold maxEncodedSize(size) bytes; returns the
    // number of characters written.  Up to two bytes are held back for the next call.
    std::size_t encode(const unsigned char* in, std::size_t size, char* out);
    // The held-back bytes as the last, padded group; returns the characters written (0-4).
    std::size_t finish(char* out);

  private:
    unsigned char pending_[2] = {0, 0};
    std::size_t pendingCount_ = 0;
    std::size_t lineLength_ = 0;  // characters since the last line feed
};

}  // namespace notar2
