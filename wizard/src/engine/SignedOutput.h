// Saving the signed document the engine returned to the destination the user chose.
#pragma once

#include <string>

namespace notar2::wizard {

// Writes `text` (without its terminating zero byte) to `path`, replacing whatever the file
// held.  The new content goes to a temporary file beside the destination first and takes its
// place only when complete, so a failed write never leaves a half-written destination; that
// matters when the destination is the document that was signed.  A device or a pipe is
// written in place, and so is a destination in a folder that may not be written to.
// Returns an empty text on success, otherwise the reason in the system's words.
std::string writeSignedDocument(const std::string& path, const char* text);

}  // namespace notar2::wizard
