#include "paths/SigningPaths.h"
#include "paths/UnavailablePath.h"

namespace notar2 {

NOTAR_RESULT SignFile(NOTAR_PROP) {
    return unavailablePath("Entering SignFile()\r\n", "Signing a file");
}

}  // namespace notar2
