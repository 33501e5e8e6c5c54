// The four signing paths that `sign` dispatches to.  Each resets the last-error record,
// allocates its own status string and returns its own result.
#pragma once

#include "Notar2.h"
#include "api/SigningOptions.h"

namespace notar2 {

// The options choose the algorithms and which keys may sign; their defaults are `sign`'s.
NOTAR_RESULT SignXMLFile(NOTAR_PROP prop, const SigningOptions& options = {});  // XML elements
NOTAR_RESULT SignURL(NOTAR_PROP prop, const SigningOptions& options = {});      // a web resource
NOTAR_RESULT SignFile(NOTAR_PROP prop, const SigningOptions& options = {});     // one file
NOTAR_RESULT SignFiles(NOTAR_PROP prop, const SigningOptions& options = {});    // several files

}  // namespace notar2
