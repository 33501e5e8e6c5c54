// Times of a validation: seconds since 1970 in UTC, written and read as xsd:dateTime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace notar2::validation {

using UtcSeconds = std::int64_t;

// "2026-12-18T09:30:00Z".
std::string isoTime(UtcSeconds time);

// An xsd:dateTime with its zone ("...Z", "...+01:00", fractions ignored), or a date alone
// ("2026-12-18", midnight UTC); nothing for anything else.
std::optional<UtcSeconds> parseIsoTime(std::string_view text);

}  // namespace notar2::validation
