// The files a signature document carries in Base64 in its Object elements.  Until the
// document is written, each Object holds only a short placeholder: the file's text, the bulk
// of the document, is neither held in the DOM (in UTF-16, twice the size) nor escaped and
// transcoded by the serialiser, but copied once into the result at the placeholder's place.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsig/ByteSource.h"
#include "paths/CarriedFile.h"
#include "paths/ResultText.h"

namespace notar2 {

class CarriedObjects {
  public:
    CarriedObjects();

    // Opens `fileName` (throws std::runtime_error naming it when that fails), and gives
    // `object` the attributes Id, MimeType (of the name) and Encoding "Base64" and the place
    // of the file's Base64 text.
    void add(xercesc::DOMElement* object, const std::string& id, const std::string& fileName);

    // The sum of the files' sizes.
    std::uint64_t bytes() const;

    // The files by the Id of their Object, for the digests of the references to them.
    const ByteSources& sources() const { return sources_; }

    // The document as UTF-8 text, with each file's Base64 text in its Object: the same text
    // the serialiser gives for the document with the texts in place.
    ResultText write(xercesc::DOMDocument* document);

  private:
    struct Carried {
        std::unique_ptr<CarriedFile> file;
        std::string placeholder;
        xercesc::DOMText* text;
    };
    std::string mark_;  // unique to this document, so no other text can look like a placeholder
    std::vector<Carried> carried_;
    ByteSources sources_;
};

}  // namespace notar2
