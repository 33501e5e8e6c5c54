// How the certificate picker writes a certificate's expiration date and serial number.
#pragma once

#include <cstdint>
#include <string>

namespace notar2 {

// Day.month.year of a UTC time, without leading zeros: "9.1.2005".  Independent of the local
// time zone.
std::string formatExpirationDate(int64_t unixTime);

// The serial's bytes, most significant first, each as two lower-case hex digits and a blank:
// "01 a2 ".
std::string formatSerialNumber(const unsigned char* bytes, std::size_t length);

}  // namespace notar2
