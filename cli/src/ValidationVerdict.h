// What notar2 verify takes from the engine's JSON validation report: the summary a person
// reads and the gravest indication among the signatures, which sets the exit status.
#pragma once

#include <optional>
#include <string>

namespace notar2::cli {

struct ValidationVerdict {
    std::string summary;
    int signatures = 0;
    bool failed = false;         // some signature is TOTAL-FAILED
    bool indeterminate = false;  // some signature is INDETERMINATE
};

// Nothing when `json` is not a report.
std::optional<ValidationVerdict> readValidationVerdict(const std::string& json);

}  // namespace notar2::cli
