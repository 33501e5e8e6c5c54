/*
 * Walks a backslash-separated key path one name at a time, escaping each name and then looking on
 * disk for a folder that already stands for it in any case. Escaping works byte by byte: a small
 * ASCII set is kept, and the rest become a percent sign with two upper-case hex digits. Nothing is
 * created here, so the folder returned may not exist.
 */
#include "KeyPath.h"

#include <cstdio>
#include <system_error>

namespace notar2::com::registry {
namespace {

// File systems refuse longer names.
constexpr std::size_t kMaxFolderName = 255;

// '%' is deliberately absent: it must be escaped itself, "a%b" becoming "a%25b", so that each '%'
// in a folder name starts an escape.
bool keptAsIs(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '{':
        case '}':
        case ' ':
        case '+':
        case ',':
        case '@':
        case '(':
        case ')':
            return true;
        default:
            return false;
    }
}

// Lower-case digits are refused because escapeKeyName writes upper case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// symlink_status does not follow links, so a link to a folder does not count as a key. A missing
// path or an error gives false.
bool isFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::symlink_status(folder, error).type() ==
           std::filesystem::file_type::directory;
}

// The folder name of the subkey of `parent` called `name` in any case: its own spelling when
// that exists, else the smallest in byte order of those that match, else `escaped` itself.
std::string existingSpelling(const std::filesystem::path& parent, std::string_view name,
                             const std::string& escaped) {
    // An exact match wins over other spellings and saves reading the directory.
    if (isFolder(parent / escaped)) {
        return escaped;
    }
    std::string best;
    std::error_code error;
    // A parent that does not exist sets `error`, the loop is skipped and the name stays as given.
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end;
         it.increment(error)) {
        const std::string folder = it->path().filename().string();
        // Directories list entries in no fixed order; keeping the smallest makes the choice the
        // same on each call.
        if (!best.empty() && folder >= best) {
            continue;
        }
        const auto other = unescapeKeyName(folder);
        if (other && equalIgnoringAsciiCase(*other, name) && isFolder(it->path())) {
            best = folder;
        }
    }
    return best.empty() ? escaped : best;
}

}  // namespace

std::optional<std::string> escapeKeyName(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A leading "." would make "." and ".." or hide the key among the key's own files.
        if (keptAsIs(c) && !(i == 0 && c == '.')) {
            out += c;
        } else {
            // Room for '%', two digits and the terminator. The unsigned cast below keeps bytes
            // from 0x80 up at two digits, where a negative char would print as eight.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        }
    }
    // Measured after escaping: 100 asterisks become 300 characters and are refused.
    if (out.size() > kMaxFolderName) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> unescapeKeyName(std::string_view folder) {
    std::string name;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] != '%') {
            name += folder[i];
            continue;
        }
        // Two characters must follow the '%': in "a%4" it is at 1, and 1 + 2 reaches the size 3,
        // so the name is refused.
        if (i + 2 >= folder.size()) {
            return std::nullopt;
        }
        const int high = hexDigit(folder[i + 1]);
        const int low = hexDigit(folder[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Only the one spelling escapeKeyName makes counts, so every key has exactly one folder.
    const auto again = escapeKeyName(name);
    // "%41" decodes to "A", which escapes to plain "A", so that folder is refused.
    if (!again || *again != folder) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::filesystem::path> keyFolder(const std::filesystem::path& root,
                                               std::string_view path) {
    std::filesystem::path folder = root;
    if (path.empty()) {
        return folder;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        // For the last name `end` is npos, and substr cuts the huge count down to what is left.
        const std::string_view name = path.substr(start, end - start);
        const auto escaped = escapeKeyName(name);
        // An empty name fails here, so a leading, doubled or trailing backslash makes the whole
        // path invalid.
        if (!escaped) {
            return std::nullopt;
        }
        // Searches inside the folder found so far, so each level must be settled before the next.
        folder /= existingSpelling(folder, name, *escaped);
        if (end == std::string_view::npos) {
            return folder;
        }
        start = end + 1;
    }
}

}  // namespace notar2::com::registry
