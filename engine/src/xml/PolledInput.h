// The parser's and the signature library's input from a named pipe or another file that is no
// regular file, read through a PolledFile: the wait for a pausing writer is reported and can
// be cancelled.  A cancel ends the input early; the request throws after the library returns.
#pragma once

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

#include <string>

#include "runtime/PolledFile.h"

namespace notar2 {

class PolledStream final : public xercesc::BinInputStream {
  public:
    explicit PolledStream(const std::string& fileName) : file_(fileName) {}

    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override;
    const XMLCh* getContentType() const override { return nullptr; }

  private:
    PolledFile file_;
    XMLFilePos position_ = 0;
};

// Named by the file's name, so that the parser's messages name it as before.
class PolledInputSource final : public xercesc::InputSource {
  public:
    explicit PolledInputSource(const std::string& fileName);
    xercesc::BinInputStream* makeStream() const override;

  private:
    std::string fileName_;
};

}  // namespace notar2
