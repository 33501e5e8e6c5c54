// Turning command-line arguments into the engine's request texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace notar2::cli {

// True for a name the engine signs as a URL (it begins with "http://" or "ftp://").
bool isUrl(const std::string& name);

// The names joined by ";" as the engine takes several files, each local file made absolute
// (the engine's file references need absolute paths).  Nothing, with `error` set, when a
// name cannot be passed (it holds a ";").
std::optional<std::string> fileList(const std::vector<std::string>& names, std::string& error);

}  // namespace notar2::cli
