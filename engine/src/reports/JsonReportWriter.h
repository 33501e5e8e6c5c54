// The validation report in JSON, for programs: each signature with its verdict, what it
// covers, its signer's chain and its time-stamps, counter-signatures nested in the signature
// they counter-sign, and the summary SummaryWriter gives.
#pragma once

#include <string>

#include "validation/ValidationResult.h"

namespace notar2::reports {

std::string writeJsonReport(const validation::ValidationResult& result);

}  // namespace notar2::reports
