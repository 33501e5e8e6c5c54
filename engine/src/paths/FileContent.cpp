#include "paths/FileContent.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "mime/MimeTypes.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

// The file is encoded piece by piece, so it is never held whole besides its Base64 text.
constexpr std::size_t kReadPiece = 1024000;
constexpr std::size_t kEncodedPiece = 2048000;

}  // namespace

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

std::string encodeFileBase64(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot open " + fileName + ": " + std::strerror(errno));
    }
    std::vector<unsigned char> piece(kReadPiece);
    std::vector<unsigned char> encoded(kEncodedPiece);
    std::string base64;
    XSCryptCryptoBase64 encoder;
    encoder.encodeInit();
    while (file) {
        file.read(reinterpret_cast<char*>(piece.data()),
                  static_cast<std::streamsize>(piece.size()));
        const auto count = static_cast<unsigned int>(file.gcount());
        if (count == 0) {
            break;
        }
        const unsigned int length = encoder.encode(piece.data(), count, encoded.data(),
                                                   static_cast<unsigned int>(encoded.size()));
        base64.append(reinterpret_cast<const char*>(encoded.data()), length);
    }
    if (file.bad()) {
        throw std::runtime_error("Cannot read " + fileName);
    }
    const unsigned int rest =
        encoder.encodeFinish(encoded.data(), static_cast<unsigned int>(encoded.size()));
    base64.append(reinterpret_cast<const char*>(encoded.data()), rest);
    return base64;
}

void setIdAttribute(xercesc::DOMElement* element, const std::string& id) {
    const XmlText name("Id");
    element->setAttributeNS(nullptr, name, XmlText(id));
    element->setIdAttributeNS(nullptr, name, true);
}

xercesc::DOMElement* appendObject(xercesc::DOMElement* signature) {
    xercesc::DOMElement* object =
        signature->getOwnerDocument()->createElementNS(nullptr, XmlText("Object"));
    signature->appendChild(object);
    return object;
}

void fillBase64Object(xercesc::DOMElement* object, const std::string& id,
                      const std::string& fileName, const std::string& base64) {
    setIdAttribute(object, id);
    object->setAttributeNS(nullptr, XmlText("MimeType"), XmlText(getMimeType(fileName)));
    object->setAttributeNS(nullptr, XmlText("Encoding"), XmlText("Base64"));
    object->appendChild(object->getOwnerDocument()->createTextNode(XmlText(base64)));
}

}  // namespace notar2
