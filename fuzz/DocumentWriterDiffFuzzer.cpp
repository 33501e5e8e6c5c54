// Writes a fuzzed document with the engine's document writer and with the DOM writer, and
// stops on any difference: the own writer must give the DOM writer's bytes or leave the
// document to it.
//   input: the document
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "xml/DocumentWriter.h"
#include "xml/SafeParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xercesc::XMLPlatformUtils::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace notar2;
    SafeParser parser;
    parser.parser().setErrorHandler(nullptr);
    xercesc::MemBufInputSource source(data, size, "fuzz");
    try {
        parser.parser().parse(source);
    } catch (...) {
        return 0;
    }
    const xercesc::DOMDocument* document = parser.parser().getDocument();
    if (parser.parser().getErrorCount() > 0 || document == nullptr) {
        return 0;
    }
    // The DOM writer refuses some documents by throwing; the engine's writer must then too.
    std::optional<std::string> library;
    try {
        library = serializeDocument(document);
    } catch (...) {
    }
    std::optional<std::string> ours;
    try {
        const DocumentText text = writeDocumentText(document, 0);
        ours.emplace(text.block.get(), text.length);
    } catch (...) {
    }
    if (library != ours) {
        std::fprintf(stderr, "document texts differ\nlibrary: %s\nours:    %s\n",
                     library ? library->c_str() : "(refused)", ours ? ours->c_str() : "(refused)");
        std::abort();
    }
    return 0;
}
