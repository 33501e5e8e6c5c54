#include "xml/DocumentWriter.h"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include <memory>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

template <typename T>
struct Releaser {
    void operator()(T* object) const { object->release(); }
};

}  // namespace

std::string serializeDocument(const xercesc::DOMDocument* document) {
    using namespace xercesc;
    DOMImplementation* core = DOMImplementationRegistry::getDOMImplementation(XmlText("Core"));
    const std::unique_ptr<DOMLSSerializer, Releaser<DOMLSSerializer>> writer(
        core->createLSSerializer());
    const std::unique_ptr<DOMLSOutput, Releaser<DOMLSOutput>> output(core->createLSOutput());
    MemBufFormatTarget buffer;
    output->setByteStream(&buffer);
    output->setEncoding(XmlText("UTF-8"));
    writer->write(document, output.get());
    return std::string(reinterpret_cast<const char*>(buffer.getRawBuffer()), buffer.getLen());
}

}  // namespace notar2
