// Base64 (RFC 4648, with padding, no line breaks), for the encoded certificates of a report.
#pragma once

#include <string>
#include <string_view>

namespace notar2::reports {

std::string base64(std::string_view bytes);

}  // namespace notar2::reports
