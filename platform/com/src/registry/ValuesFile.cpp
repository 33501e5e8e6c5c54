/*
 * Converts between a key's values in memory and their lines on disk. Reading yields either the
 * whole file or no values at all, and writing builds the complete content before touching the
 * disk. Both directions rely on escape() leaving no raw equals sign or line break in a name or
 * value, so the first equals sign ends the name and a line break ends the entry.
 */
#include "ValuesFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "notar2/com/Registry.h"

namespace notar2::com::registry {
namespace {

constexpr const char* kFileName = ".values";
// Lies in the same folder as the real file, so the rename stays within one file system.
constexpr const char* kTemporaryName = ".values.new";

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The percent sign must be escaped too, or text that already looks like an escape would
        // change when read back. For example "a=b%" is written as "a%3Db%25".
        if (c == '%' || c == '=' || c == '\n' || c == '\r' || c == '\0') {
            // Room for the percent sign, two digits and the NUL that snprintf adds.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%4" has length 2 and fails at i = 0, while "%41" passes
        // and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Takes one line at a time off the front of content. Empty content is valid and means no values.
HRESULT parse(std::string_view content, Values& values) {
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        // A last line without its line break is a file cut short.
        if (end == std::string_view::npos) {
            return REGDB_E_INVALIDVALUE;
        }
        const std::string_view line = content.substr(0, end);
        content.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return REGDB_E_INVALIDVALUE;
        }
        auto name = unescape(line.substr(0, equals));
        auto value = unescape(line.substr(equals + 1));
        // Duplicates are looked for after unescaping, so "A=1" and "%41=2" clash. The file is then
        // malformed; neither entry is preferred.
        if (!name || !value || values.count(*name) != 0) {
            return REGDB_E_INVALIDVALUE;
        }
        values.emplace(std::move(*name), std::move(*value));
    }
    return S_OK;
}

}  // namespace

HRESULT readValues(const std::filesystem::path& keyFolder, Values& values) {
    values.clear();
    const auto file = keyFolder / kFileName;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file, error);
    // Tested before error, because a missing file may set error as well and is not a failure here.
    if (status.type() == std::filesystem::file_type::not_found) {
        return S_OK;
    }
    if (error) {
        return REGDB_E_READREGDB;
    }
    // The status is that of the entry itself, so a symbolic link is refused like a folder.
    if (status.type() != std::filesystem::file_type::regular) {
        return REGDB_E_INVALIDVALUE;
    }
    std::ifstream in(file, std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    // Without the is_open() test a file that could not be opened would yield empty content and
    // pass as a key without values.
    if (in.bad() || !in.is_open()) {
        return REGDB_E_READREGDB;
    }
    const HRESULT hr = parse(content, values);
    if (FAILED(hr)) {
        // Lines before the bad one are already in the map.
        values.clear();
    }
    return hr;
}

HRESULT writeValues(const std::filesystem::path& keyFolder, const Values& values) {
    std::error_code error;
    if (values.empty()) {
        // Removing a file that does not exist is not an error, so a key that never had values
        // succeeds too.
        std::filesystem::remove(keyFolder / kFileName, error);
        return error ? REGDB_E_WRITEREGDB : S_OK;
    }
    std::string content;
    for (const auto& [name, value] : values) {
        content += escape(name) + "=" + escape(value) + "\n";
    }
    const auto temporary = keyFolder / kTemporaryName;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // Forces buffered bytes out so that a failure such as a full disk shows in the test below,
        // while the old file is still in place. The enclosing block then closes the stream before
        // the rename.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return REGDB_E_WRITEREGDB;
        }
    }
    // On POSIX a rename replaces its target in one step, so a reader opens either the old file or
    // the new one.
    std::filesystem::rename(temporary, keyFolder / kFileName, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return REGDB_E_WRITEREGDB;
    }
    return S_OK;
}

}  // namespace notar2::com::registry
