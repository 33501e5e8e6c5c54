/*
 * Feeds Xerces from a PolledFile: each readBytes() call is one file read that advances the
 * position, and makeStream() hands its caller a new stream to delete.
 */
#include "xml/PolledInput.h"

#include "xml/XmlText.h"

namespace notar2 {

XMLSize_t PolledStream::readBytes(XMLByte* toFill, XMLSize_t maxToRead) {
    const std::size_t count = file_.read(toFill, maxToRead);
    position_ += count;
    return count;
}

PolledInputSource::PolledInputSource(const std::string& fileName) : fileName_(fileName) {
    setSystemId(XmlText(fileName));
}

xercesc::BinInputStream* PolledInputSource::makeStream() const {
    return new PolledStream(fileName_);
}

}  // namespace notar2
