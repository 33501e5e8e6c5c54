/*
 * Converts between seconds since 1970 and ISO text in UTC. The parser works by fixed positions and
 * refuses at the first mismatch.
 */
#include "validation/UtcTime.h"

#include <cstdio>
#include <ctime>

namespace notar2::validation {
namespace {

// Returns false if the digits would run past the end, so callers need no length check first. On a
// non-digit, value holds what was read so far.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string isoTime(UtcSeconds time) {
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<UtcSeconds> parseIsoTime(std::string_view text) {
    std::tm parts{};
    // The length test must precede text[4] and text[7], which are read unchecked.
    if (!digits(text, 0, 4, parts.tm_year) || text.size() < 10 || text[4] != '-' ||
        !digits(text, 5, 2, parts.tm_mon) || text[7] != '-' || !digits(text, 8, 2, parts.tm_mday)) {
        return std::nullopt;
    }
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31) {
        return std::nullopt;
    }
    // The tm structure counts years from 1900 and months from 0: December 2026 becomes 126 and 11.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    if (text.size() == 10) {
        return static_cast<UtcSeconds>(timegm(&parts));
    }
    if (text[10] != 'T' || !digits(text, 11, 2, parts.tm_hour) || text.size() < 19 ||
        text[13] != ':' || !digits(text, 14, 2, parts.tm_min) || text[16] != ':' ||
        !digits(text, 17, 2, parts.tm_sec) || parts.tm_hour > 23 || parts.tm_min > 59 ||
        parts.tm_sec > 60) {
        return std::nullopt;
    }
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        // A point must be followed by at least one digit; the digits are skipped, so the time is
        // cut and not rounded.
        if (at == start) {
            return std::nullopt;
        }
    }
    long offset = 0;
    const std::string_view zone = text.substr(at);
    if (zone != "Z") {
        int hours = 0;
        int minutes = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, hours) ||
            zone[3] != ':' || !digits(zone, 4, 2, minutes) || hours > 14 || minutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: "-03:30" gives -12600.
        offset = (zone[0] == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
    }
    // Local time is ahead of UTC by the offset, so it is subtracted: 10:30:00+01:00 becomes
    // 09:30:00Z. timegm reads the fields as UTC, independent of the machine's time zone.
    return static_cast<UtcSeconds>(timegm(&parts)) - offset;
}

}  // namespace notar2::validation
