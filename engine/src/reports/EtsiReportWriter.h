// The validation report of ETSI TS 119 102-2 v1.4.1 in XML: one SignatureValidationReport
// per signature, counter-signatures included, then the certificates, time-stamps and signed
// data they refer to as validation objects.  The schema wants at least one signature: a
// result without any gives a report it rejects, so callers say "no signature" otherwise.
#pragma once

#include <string>

#include "validation/ValidationResult.h"

namespace notar2::reports {

std::string writeEtsiReport(const validation::ValidationResult& result);

}  // namespace notar2::reports
