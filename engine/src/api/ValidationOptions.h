// The options of validateWithOptions beside those every request reads: the report's format,
// the time to validate at and the policy to validate under, read once at the boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Notar2.h"
#include "validation/ValidationPolicy.h"

namespace notar2 {

enum class ReportFormat { Xml, Json, Summary };

struct ValidationOptions {
    ReportFormat format = ReportFormat::Xml;
    std::optional<validation::UtcSeconds> at;  // nothing: now
    validation::ValidationPolicy policy;
};

// Reads the validation fields of a record that readSigningOptions accepted.  Returns 1, or
// kUnsupportedOption with the reason recorded: an unknown format, a time that is not an
// xsd:dateTime with its zone, a policy file that cannot be read.
int32_t readValidationOptions(const NOTAR_OPTIONS* options, ValidationOptions& out);

}  // namespace notar2
