/*
 * Converts through Xerces transcoders with the encoding named, so the process locale plays no
 * part.
 */
#include "xml/XmlText.h"

#include <xercesc/util/TransService.hpp>

namespace notar2 {

XmlText::XmlText(std::string_view utf8) {
    xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(),
                                   "UTF-8");
    // Copied, because the transcoder's buffer goes with it at the end of the constructor.
    text_.assign(reinterpret_cast<const char16_t*>(wide.str()), wide.length());
}

std::string toUtf8(const XMLCh* text) {
    if (text == nullptr) {
        return {};
    }
    xercesc::TranscodeToStr narrow(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(narrow.str()), narrow.length());
}

}  // namespace notar2
