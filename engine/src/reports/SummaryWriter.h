// The lines a person reads after the status lines: per signature its verdict, who signed and
// when, what it covers and why it did not pass; counter-signatures indented under theirs.
#pragma once

#include <string>

#include "validation/ValidationResult.h"

namespace notar2::reports {

std::string writeSummary(const validation::ValidationResult& result);

}  // namespace notar2::reports
