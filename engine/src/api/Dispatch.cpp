/*
 * Chooses the signing path for a request from the text of its name, its node paths and its
 * signature type. It looks at the strings alone: no file is opened and no error is recorded, so a
 * refusal reaches the caller only as the code in the Route. The first test that matches decides,
 * and each later test counts on the names the earlier ones took being gone.
 */
#include "api/Dispatch.h"

#include <string_view>

#include "codes/ResultCodes.h"

namespace notar2 {
namespace {

constexpr Route refuse(int32_t code) { return {SigningPath::Refused, code}; }
constexpr Route to(SigningPath path) { return {path, 0}; }

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a shorter text the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

Route routeRequest(const NOTAR_PROP& prop) {
    if (prop.cFileNames == nullptr) {
        return refuse(kInvalidParameters);
    }
    const std::string_view name(prop.cFileNames);
    const int32_t type = prop.sigType;
    const bool detachedOrEnveloping = type == SIG_TYPE_DETACHED || type == SIG_TYPE_ENVELOPING;

    // A doubled backslash is allowed only as the start of a network path.
    const auto doubled = name.find("\\\\");
    // C:\\a.xml is found at 2 and refused; \\server\a.xml is found at 0 and goes on.
    if (doubled != std::string_view::npos && doubled != 0) {
        return refuse(kInvalidParameters);
    }

    // Schemes are compared case-sensitively; "https://" is no URL here.
    if (startsWith(name, "http://") || startsWith(name, "ftp://")) {
        return type == SIG_TYPE_DETACHED ? to(SigningPath::Url) : refuse(kSignatureTypeNotAllowed);
    }

    // A name that begins with ";" is no list.
    const auto separator = name.find(';');
    // This stands before the .xml tests because a list such as a.txt;b.xml also ends in .xml.
    if (separator != std::string_view::npos && separator > 0) {
        return detachedOrEnveloping ? to(SigningPath::SeveralFiles)
                                    : refuse(kSignatureTypeNotAllowed);
    }

    const bool xmlName = endsWith(name, ".xml");
    const bool hasNodePaths = prop.xmlNodePaths != nullptr && prop.xmlNodePaths[0] != '\0';
    if (xmlName && hasNodePaths) {
        return type >= SIG_TYPE_DETACHED && type <= SIG_TYPE_ENVELOPING
                   ? to(SigningPath::XmlDocument)
                   : refuse(kSignatureTypeNotAllowed);
    }
    // A detached signature needs no node paths, so such an XML file goes on and is signed as a
    // single file.
    if (xmlName && type != SIG_TYPE_DETACHED) {
        return refuse(kXmlFileWithoutNodePaths);
    }

    return detachedOrEnveloping ? to(SigningPath::SingleFile) : refuse(kSignatureTypeNotAllowed);
}

}  // namespace notar2
