/*
 * Gives the signing paths their file URIs, Object elements, registered Ids and progress totals; it
 * keeps no state between calls.
 */
#include "paths/FileContent.h"

#include <sys/stat.h>
#include <xercesc/dom/DOMDocument.hpp>

#include "runtime/Progress.h"
#include "xml/XmlText.h"

namespace notar2 {

std::string fileUri(const std::string& fileName) {
    const auto colon = fileName.find(':');
    std::string path = colon == std::string::npos ? fileName : fileName.substr(colon + 1);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return "file://" + path;
}

void setIdAttribute(xercesc::DOMElement* element, const std::string& id) {
    const XmlText name("Id");
    element->setAttributeNS(nullptr, name, XmlText(id));
    // Must follow the line that sets the attribute: the DOM throws when asked to register an Id
    // attribute the element lacks.
    element->setIdAttributeNS(nullptr, name, true);
}

std::uint64_t progressBytesOf(const std::string& fileName) {
    // The tests short-circuit, so without a progress report the file system is not touched.
    struct stat status {};
    // Asked only for a request that reports its progress.
    if (Progress::current() == nullptr || ::stat(fileName.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

xercesc::DOMElement* appendObject(xercesc::DOMElement* signature) {
    xercesc::DOMElement* object =
        signature->getOwnerDocument()->createElementNS(nullptr, XmlText("Object"));
    signature->appendChild(object);
    return object;
}

}  // namespace notar2
