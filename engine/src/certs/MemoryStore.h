// An in-memory certificate store of given certificates: what a signature or a time-stamp
// token carries, offered to the chain engine as intermediates.
#pragma once

#include <string>
#include <vector>

#include "certs/CertFunctions.h"

namespace notar2 {

// Null when there is nothing to hold or the services cannot make a store.
CertStorePtr memoryStoreOf(const std::vector<std::string>& ders);

}  // namespace notar2
