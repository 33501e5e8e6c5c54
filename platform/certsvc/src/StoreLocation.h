// Where the user's certificate stores live on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace notar2::certsvc {

// $NOTAR2_STORE_DIR, else ${XDG_DATA_HOME:-$HOME/.local/share}/notar2/store.
std::filesystem::path storeRoot();

// The folder of store "MY", "CA" or "ROOT", created (mode 0700) when missing; nothing for an
// unknown store name or a folder that cannot be made.
std::optional<std::filesystem::path> storeFolder(const std::string& storeName);

}  // namespace notar2::certsvc
