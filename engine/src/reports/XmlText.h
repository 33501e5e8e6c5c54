// Text for XML 1.0 documents: markup escaped, and only characters XML 1.0 allows, so that a
// subject or message from any certificate or document cannot break the report around it.
#pragma once

#include <string>
#include <string_view>

namespace notar2::reports {

// Appends `text`, read as UTF-8, to `out` as character data, or as an attribute value in
// double quotes when `attribute`.  Malformed UTF-8 and characters XML 1.0 forbids (most
// control characters, U+FFFE, U+FFFF) become U+FFFD.
void appendXmlText(std::string& out, std::string_view text, bool attribute);

// `text` as an xs:anyURI: characters a URI cannot hold (spaces, quotes, non-ASCII, a '%' not
// starting an escape) percent-encoded.
std::string uriText(std::string_view text);

}  // namespace notar2::reports
