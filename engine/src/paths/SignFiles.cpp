#include "paths/SigningPaths.h"
#include "paths/UnavailablePath.h"

namespace notar2 {

NOTAR_RESULT SignFiles(NOTAR_PROP) {
    return unavailablePath("Entering SignFiles.\r\n", "Signing several files");
}

}  // namespace notar2
