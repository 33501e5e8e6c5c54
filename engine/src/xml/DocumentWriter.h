#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <string>

namespace notar2 {

// The whole document as UTF-8 text, written by the DOM writer with its defaults.
std::string serializeDocument(const xercesc::DOMDocument* document);

}  // namespace notar2
