#include "Commands.h"

namespace notar2::cli {

int runStore(int, char**) { return usageError("store", "not available yet"); }

}  // namespace notar2::cli
