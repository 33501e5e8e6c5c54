// Which signing path handles a request, or why `sign` refuses it.
#pragma once

#include <cstdint>

#include "Notar2.h"

namespace notar2 {

enum class SigningPath { Refused, Url, SeveralFiles, XmlDocument, SingleFile };

struct Route {
    SigningPath path;
    int32_t refusal;  // the refusal code when path is Refused, otherwise 0
};

// Reads cFileNames, xmlNodePaths and sigType only.  The tests run in a fixed order: invalid
// name, URL, several files, XML document with node paths, XML file without, single file.
Route routeRequest(const NOTAR_PROP& prop);

}  // namespace notar2
