/*
 * Turns JSON text into a validation policy and accepts only what it fully understands. A file is
 * read up to a size limit and passed to the same parser that reads the built-in text, so both obey
 * the same rules. Helpers throw a private type on the first bad value; readPolicy catches it,
 * along with the JSON library's exceptions, and turns it into an empty result and a message.
 */
#include "policy/PolicyFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "policy/DefaultPolicyText.h"

namespace notar2 {
namespace {

using nlohmann::json;
using validation::KeySizeRow;
using validation::UtcSeconds;
using validation::ValidationPolicy;

constexpr std::size_t kMaximumPolicyBytes = 1 << 20;

// Thrown to leave the parsing from any depth. It does not derive from std::exception, so
// readPolicy needs its own handler for it, and the message reaches the caller unchanged.
struct Refused {
    std::string message;
};

// Checks the object type as well as the keys, so callers may use find() on the value afterwards. A
// row with "minimumBit" is refused by name instead of being ignored.
void onlyKeys(const json& object, const std::set<std::string>& known, const std::string& where) {
    if (!object.is_object()) {
        throw Refused{where + " must be an object."};
    }
    for (const auto& item : object.items()) {
        if (known.count(item.key()) == 0) {
            throw Refused{where + " has an unknown key \"" + item.key() + "\"."};
        }
    }
}

// An empty result means an explicit null; a string that does not parse as a date falls through to
// the same refusal as a number or a list.
std::optional<UtcSeconds> dateOrNull(const json& value, const std::string& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        if (const auto time = validation::parseIsoTime(value.get<std::string>())) {
            return time;
        }
    }
    throw Refused{where + " must be a date (\"2030-12-31\") or null."};
}

// An absent key gives an empty string, while a present key of another type, null included, is
// refused.
std::string text(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return {};
    }
    if (!found->is_string()) {
        throw Refused{std::string("\"") + key + "\" must be a string."};
    }
    return found->get<std::string>();
}

ValidationPolicy policyOf(const json& root) {
    onlyKeys(root,
             {"name", "description", "digests", "keys", "revocationRequired", "clockSkewSeconds"},
             "The policy");
    ValidationPolicy policy;
    policy.name = text(root, "name");
    policy.description = text(root, "description");
    if (const auto digests = root.find("digests"); digests != root.end()) {
        if (!digests->is_object()) {
            throw Refused{"\"digests\" must be an object."};
        }
        for (const auto& item : digests->items()) {
            policy.digests[item.key()] = dateOrNull(item.value(), "Digest \"" + item.key() + "\"");
        }
    }
    if (const auto keys = root.find("keys"); keys != root.end()) {
        if (!keys->is_object()) {
            throw Refused{"\"keys\" must be an object."};
        }
        for (const auto& item : keys->items()) {
            const std::string where = "Key \"" + item.key() + "\"";
            if (!item.value().is_array()) {
                throw Refused{where + " must be a list of rows."};
            }
            // Taken before the loop, so a key with an empty list still gets an entry, one with no
            // rows.
            std::vector<KeySizeRow>& rows = policy.keys[item.key()];
            for (const json& row : item.value()) {
                onlyKeys(row, {"minimumBits", "until"}, "A row of " + where);
                const auto bits = row.find("minimumBits");
                // The tests run left to right: the value is converted only once it is known to
                // exist and to be an integer.
                if (bits == row.end() || !bits->is_number_integer() || bits->get<long>() < 1 ||
                    bits->get<long>() > 65536) {
                    throw Refused{"A row of " + where + " needs \"minimumBits\" from 1 to 65536."};
                }
                // Leaving out "until" has the same effect as writing null.
                const auto until = row.find("until");
                rows.push_back(
                    {static_cast<int>(bits->get<long>()),
                     until != row.end() ? dateOrNull(*until, "A row of " + where) : std::nullopt});
            }
        }
    }
    if (const auto required = root.find("revocationRequired"); required != root.end()) {
        if (!required->is_boolean()) {
            throw Refused{"\"revocationRequired\" must be true or false."};
        }
        policy.revocationRequired = required->get<bool>();
    }
    if (const auto skew = root.find("clockSkewSeconds"); skew != root.end()) {
        if (!skew->is_number_integer() || skew->get<long long>() < 0 ||
            skew->get<long long>() > 86400) {
            throw Refused{"\"clockSkewSeconds\" must be a whole number from 0 to 86400."};
        }
        policy.clockSkewSeconds = skew->get<long>();
    }
    return policy;
}

// The line of byte `offset` of `text`, counted from 1.
std::size_t lineAt(std::string_view text, std::size_t offset) {
    // A parser may report a position past the end of the text, so the offset is clamped before it
    // becomes an iterator. For "{\n  x" and offset 5, one line break is counted and the answer is
    // 2.
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

}  // namespace

std::optional<ValidationPolicy> readPolicy(std::string_view text, std::string& error) {
    try {
        return policyOf(json::parse(text.begin(), text.end()));
    } catch (const json::parse_error& e) {
        error = "The policy is not JSON (line " + std::to_string(lineAt(text, e.byte)) + ").";
    } catch (const Refused& refused) {
        error = refused.message;
    } catch (const std::exception& e) {
        error = std::string("The policy cannot be read: ") + e.what();
    }
    return std::nullopt;
}

std::optional<ValidationPolicy> loadPolicyFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "The policy file \"" + path + "\" cannot be opened.";
        return std::nullopt;
    }
    std::string text;
    // One byte more than the limit is asked for, so a file of exactly 1048576 bytes passes, while
    // a longer one yields 1048577 and is refused without reading the rest.
    text.resize(kMaximumPolicyBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaximumPolicyBytes) {
        error = "The policy file \"" + path + "\" is larger than 1 MB.";
        return std::nullopt;
    }
    auto policy = readPolicy(text, error);
    if (!policy) {
        error = path + ": " + error;
    }
    return policy;
}

const ValidationPolicy& defaultPolicy() {
    // Parsed once, on the first call; the returned reference stays valid for later callers.
    static const ValidationPolicy policy = [] {
        std::string error;
        return readPolicy(kDefaultPolicyText, error).value_or(ValidationPolicy{});
    }();
    return policy;
}

}  // namespace notar2
