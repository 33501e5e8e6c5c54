// The four signing paths that `sign` dispatches to.  Each resets the last-error record,
// allocates its own status string and returns its own result.
#pragma once

#include "Notar2.h"

namespace notar2 {

NOTAR_RESULT SignXMLFile(NOTAR_PROP prop);  // chosen elements of an XML document
NOTAR_RESULT SignURL(NOTAR_PROP prop);      // a web or FTP resource, detached
NOTAR_RESULT SignFile(NOTAR_PROP prop);     // one file of any kind
NOTAR_RESULT SignFiles(NOTAR_PROP prop);    // several files under one signature

}  // namespace notar2
