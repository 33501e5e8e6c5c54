/*
 * Writes dates and serial numbers as text for the certificate picker's rows.
 */
#include "dialogs/CertificateFormats.h"

#include <ctime>

namespace notar2 {

std::string formatExpirationDate(int64_t unixTime) {
    const auto seconds = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // tm_mon counts from 0 and tm_year from 1900: 9 January 2005 arrives as 9, 0 and 105.
    return std::to_string(parts.tm_mday) + "." + std::to_string(parts.tm_mon + 1) + "." +
           std::to_string(parts.tm_year + 1900);
}

std::string formatSerialNumber(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // The high half comes first: 0xa2 gives index 10, "a", then index 2, "2".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
        text += ' ';
    }
    return text;
}

}  // namespace notar2
