// Canonicalises a fuzzed document with the engine's canonicaliser and with the XML-Security
// library's, through the transforms a reference would use, and stops on any difference.
//   input: choice byte, subtree byte, document
//   choice: bit 0 exclusive, bit 1 comments, bit 2 a subtree, bit 3 a source without
//   comments ("#id"), bits 4-6 the prefix list; subtree: which element (document order)
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "c14n/CanonicalForms.h"
#include "xml/SafeParser.h"
#include "xml/XmlText.h"

// XML-Security works on top of Xerces, so Xerces is initialised first. Both stay up for every
// input the process runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xercesc::XMLPlatformUtils::Initialize();
    XSECPlatformUtils::Initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace notar2;
    fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    const uint8_t subtree = input.byte();
    const std::string xml = input.rest();

    SafeParser parser;
    parser.parser().setErrorHandler(nullptr);
    // The source refers to the bytes of `xml` without copying them, so `xml` has to outlive the
    // parse.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                      "fuzz");
    try {
        parser.parser().parse(source);
    } catch (...) {
        return 0;
    }
    xercesc::DOMDocument* document = parser.parser().getDocument();
    // With no error handler set, parse errors show up in the count. Requiring a root element also
    // keeps the element list below from being empty, so the modulo never divides by zero.
    if (parser.parser().getErrorCount() > 0 || document == nullptr ||
        document->getDocumentElement() == nullptr) {
        return 0;
    }
    xercesc::DOMNode* apex = document;
    if ((choice & 4) != 0) {
        // "*" matches every element, the root included. With three elements, a subtree byte of 7
        // picks item 1, the second in document order.
        xercesc::DOMNodeList* elements = document->getElementsByTagName(XmlText("*"));
        apex = elements->item(subtree % elements->getLength());
    }
    const bool exclusive = (choice & 1) != 0;
    const bool comments = (choice & 2) != 0;
    const XMLCh* method =
        exclusive ? (comments ? DSIGConstants::s_unicodeStrURIEXC_C14N_COM
                              : DSIGConstants::s_unicodeStrURIEXC_C14N_NOC)
                  : (comments ? DSIGConstants::s_unicodeStrURIC14N_COM
                              : DSIGConstants::s_unicodeStrURIC14N_NOC);
    static const char* const kLists[] = {nullptr,  "#default", "a b",  "#default a b c p q",
                                         "xml x",  "\tp  q\n", "n1 n2", "d e f"};
    // Only the exclusive methods take a prefix list, so bits 4-6 have no effect on inclusive runs.
    // A choice of 0x35 is exclusive with a subtree, and its list index is 3: "#default a b c p q".
    const char* list = exclusive ? kLists[(choice >> 4) & 7] : nullptr;
    // The temporary XmlText lives until the call returns, which keeps the list pointer valid
    // throughout. The last argument reuses the subtree byte and stays within 1 to 97: a byte of
    // 200 gives 7.
    const c14n::CanonicalForms forms =
        c14n::canonicalForms(document, apex, method, list != nullptr ? XmlText(list).get() : nullptr,
                             (choice & 8) == 0, 1 + subtree % 97);
    // Without a library result there is nothing to compare, and the input passes. On a difference,
    // abort() makes libFuzzer report a crash and keep the input.
    if (forms.library && forms.ours != *forms.library) {
        std::fprintf(stderr, "canonical forms differ\nlibrary: %s\nours:    %s\n",
                     forms.library->c_str(), forms.ours.c_str());
        std::abort();
    }
    return 0;
}
