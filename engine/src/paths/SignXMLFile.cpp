#include "paths/SigningPaths.h"
#include "paths/UnavailablePath.h"

namespace notar2 {

NOTAR_RESULT SignXMLFile(NOTAR_PROP) {
    return unavailablePath("Entering SignXMLFile().\r\n", "Signing XML elements");
}

}  // namespace notar2
