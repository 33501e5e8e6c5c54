#include "xml/DocumentWriter.h"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstdlib>
#include <cstring>

#include "runtime/LargePages.h"
#include "xml/DirectDocumentWriter.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

template <typename T>
struct Releaser {
    void operator()(T* object) const { object->release(); }
};

// The document through the DOM writer with its defaults into `target`.
void writeDocument(const xercesc::DOMDocument* document, xercesc::XMLFormatTarget& target) {
    using namespace xercesc;
    DOMImplementation* core = DOMImplementationRegistry::getDOMImplementation(XmlText("Core"));
    const std::unique_ptr<DOMLSSerializer, Releaser<DOMLSSerializer>> writer(
        core->createLSSerializer());
    const std::unique_ptr<DOMLSOutput, Releaser<DOMLSOutput>> output(core->createLSOutput());
    output->setByteStream(&target);
    output->setEncoding(XmlText("UTF-8"));
    writer->write(document, output.get());
}

// A malloc block the writer's pieces are appended to.  The writer hands over a few bytes at a
// time, so appending must cost next to nothing; the block grows by doubling, and realloc
// moves a large block by remapping it rather than copying.
class BlockTarget final : public xercesc::XMLFormatTarget, public TextSink {
  public:
    explicit BlockTarget(std::size_t capacity) { resize(capacity > 0 ? capacity : 4096); }

    void writeChars(const XMLByte* const toWrite, const XMLSize_t count,
                    xercesc::XMLFormatter* const) override {
        std::memcpy(reserve(count), toWrite, count);
        commit(count);
    }

    char* reserve(std::size_t count) override {
        if (count > capacity_ - text_.length) {
            const std::size_t needed = text_.length + count;
            resize(needed > 2 * capacity_ ? needed : 2 * capacity_);
        }
        return text_.block.get() + text_.length;
    }
    void commit(std::size_t count) override { text_.length += count; }
    void clear() { text_.length = 0; }

    DocumentText take() { return std::move(text_); }

  private:
    void resize(std::size_t capacity) {
        auto* block = static_cast<char*>(std::realloc(text_.block.get(), capacity + 1));
        if (block == nullptr) {
            throw xercesc::OutOfMemoryException();
        }
        (void)text_.block.release();
        text_.block.reset(block);
        capacity_ = capacity;
        adviseLargePages(block, capacity + 1);
    }

    DocumentText text_;
    std::size_t capacity_ = 0;  // bytes of text the block holds, besides the NUL
};

}  // namespace

void DocumentText::Free::operator()(char* block) const { std::free(block); }

std::string serializeDocument(const xercesc::DOMDocument* document) {
    xercesc::MemBufFormatTarget buffer;
    writeDocument(document, buffer);
    return std::string(reinterpret_cast<const char*>(buffer.getRawBuffer()), buffer.getLen());
}

DocumentText writeDocumentText(const xercesc::DOMDocument* document, std::size_t expectedLength) {
    BlockTarget target(expectedLength);
    if (!writeDocumentDirectly(document, target)) {
        target.clear();
        writeDocument(document, target);
    }
    return target.take();
}

}  // namespace notar2
