#include "SignedOutput.h"

#include <notar2/OutputFile.h>

#include <string>
#include <system_error>

namespace notar2::wizard {

std::string writeSignedDocument(const std::string& path, const char* text) {
    if (text == nullptr) {
        return "the engine returned no document";
    }
    // A folder that may not be written to, holding a destination that may, is written in
    // place, as the user expects.
    const int error = writeOutputFile(path, text, LockedFolder::WriteInPlace);
    return error == 0 ? std::string() : std::generic_category().message(error);
}

}  // namespace notar2::wizard
