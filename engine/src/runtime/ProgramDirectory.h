// Folders the engine derives from where it runs.
#pragma once

#include <string>

namespace notar2 {

// The directory of the host program's executable (not of the engine library), with its
// trailing '/'.  A path without any '/' is returned whole.
std::string getProgramDirectory();

// Where the engine keeps the files it writes for the host (the CRL cache files, the
// certificate file it shows): the program directory when it can be written, else the user's
// cache folder ${XDG_CACHE_HOME:-$HOME/.cache}/notar2/ (made 0700); with a trailing '/'.
std::string getProgramFilesDirectory();
// The same choice for a given program directory.
std::string programFilesDirectoryFor(const std::string& programDirectory);

// The directory of the engine library itself, with its trailing '/'; empty when unknown.
std::string getEngineDirectory();

}  // namespace notar2
