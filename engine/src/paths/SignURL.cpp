#include "paths/SigningPaths.h"
#include "paths/UnavailablePath.h"

namespace notar2 {

NOTAR_RESULT SignURL(NOTAR_PROP) {
    return unavailablePath("Entering SignURL.\r\n", "Signing a URL");
}

}  // namespace notar2
