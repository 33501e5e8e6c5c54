// Maps registry key paths to folders below the registry root.  Every key name is escaped
// into a single folder name, so no name can reach outside the root or collide with the
// files a key keeps beside its subkeys (those start with ".", which escaped names never do).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace notar2::com::registry {

// The folder name for `name`, or nothing when the name is empty or too long to store.
std::optional<std::string> escapeKeyName(std::string_view name);

// The key name a folder stands for, or nothing when the folder is not one escapeKeyName made.
std::optional<std::string> unescapeKeyName(std::string_view folder);

// The folder of the key at `path` below `root`; "" is the root.  Nothing when a name in
// the path is empty (as in "a\\\\b" or "\\a") or cannot be stored.
//
// Key names compare without regard to ASCII case, as the platform's registry does: a name
// that an existing key matches in another case leads to that key's folder, so a key keeps
// the case it was first written with.  Names below the first that matches no key are spelled
// as given.
std::optional<std::filesystem::path> keyFolder(const std::filesystem::path& root,
                                               std::string_view path);

}  // namespace notar2::com::registry
