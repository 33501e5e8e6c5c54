// A Base64 decoder over the text of an element as the parser hands it over, that accepts,
// refuses and decodes exactly as the XML-Security library's Base64 transform does over the
// same text.  That transform keeps only the characters of the Base64 alphabet and '=' (white
// space, other characters and everything outside ASCII are dropped), decodes them four at a
// time, stops for good at the first group that ends in padding, refuses a group that starts
// with padding in its first or second place, and drops an incomplete group at the end.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <functional>
#include <utility>

namespace notar2 {

class StreamedBase64 {
  public:
    // `decoded` receives the decoded bytes in order, in pieces of any size.
    using Sink = std::function<void(const unsigned char* bytes, std::size_t count)>;
    explicit StreamedBase64(Sink decoded) : sink_(std::move(decoded)) {}

    // Text of the element, in document order, in pieces of any size.
    void put(const XMLCh* text, std::size_t count);
    // The text has ended; the last bytes go to the sink.
    void finish();
    // True when the library's transform would have refused the text.
    bool refused() const { return refused_; }

  private:
    bool decodeGroup();
    void flushOutput();

    Sink sink_;
    unsigned char group_[4];  // values of the characters of the group being read
    int groupCount_ = 0;
    bool done_ = false;  // padding ended the decoding
    bool refused_ = false;
    unsigned char output_[48 * 1024];
    std::size_t outputCount_ = 0;
};

}  // namespace notar2
