// Bytes that a reference of a signature being made stands for, given to the digest directly
// instead of being taken back out of the document.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace notar2 {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Starts again from the first byte: each digest pass reads the whole content.
    virtual void rewind() = 0;
    // Up to `size` next bytes into `to`; 0 at the end.
    virtual std::size_t read(unsigned char* to, std::size_t size) = 0;
};

// The sources of same-document references, by the Id their "#id" URI names.
using ByteSources = std::map<std::string, ByteSource*>;

}  // namespace notar2
