/*
 * Hands out document-wide unique IDs. byKey_ remembers the ID of each object and taken_ holds the
 * IDs in use; both are updated together in idFor.
 */
#include "reports/XmlIds.h"

namespace notar2::reports {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An NCName from `name`: ASCII letters, digits, '.', '-' and '_' kept, anything else '_'.
std::string ncName(std::string_view name, std::string_view prefix) {
    std::string id;
    for (const char c : name) {
        id += isLetter(c) || isDigit(c) || c == '.' || c == '-' || c == '_' ? c : '_';
    }
    // With the prefix "S", "1a b" becomes "S-1a_b" and an empty name "S-".
    if (id.empty() || !(isLetter(id.front()) || id.front() == '_')) {
        id = std::string(prefix) + "-" + id;
    }
    return id;
}

}  // namespace

// For a known key the name and prefix are ignored. The returned reference stays valid as more IDs
// are added, because std::map does not move its entries.
const std::string& XmlIds::idFor(const std::string& key, std::string_view name,
                                 std::string_view prefix) {
    const auto known = byKey_.find(key);
    if (known != byKey_.end()) {
        return known->second;
    }
    const std::string base = ncName(name, prefix);
    std::string id = base;
    // Different names can end up as the same base: the second "a" becomes "a-2", the third "a-3".
    for (int n = 2; taken_.count(id) != 0; ++n) {
        id = base + "-" + std::to_string(n);
    }
    taken_.insert(id);
    return byKey_.emplace(key, id).first->second;
}

std::string XmlIds::find(const std::string& key) const {
    const auto known = byKey_.find(key);
    return known == byKey_.end() ? std::string() : known->second;
}

}  // namespace notar2::reports
