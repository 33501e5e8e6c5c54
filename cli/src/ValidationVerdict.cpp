/*
 * Boils a JSON validation report down to a summary, a count of signatures and two flags, walking
 * nested counter-signatures like top-level ones; whatever JSON error occurs on the way yields no
 * verdict.
 */
#include "ValidationVerdict.h"

#include <nlohmann/json.hpp>

namespace notar2::cli {
namespace {

using nlohmann::json;

// Flags are set and never cleared, so order does not matter. A signature without an indication is
// counted but sets neither.
void take(const json& signature, ValidationVerdict& verdict) {
    ++verdict.signatures;
    const std::string indication = signature.value("indication", "");
    verdict.failed = verdict.failed || indication == "TOTAL-FAILED";
    verdict.indeterminate = verdict.indeterminate || indication == "INDETERMINATE";
    const auto counter = signature.find("counterSignatures");
    if (counter != signature.end() && counter->is_array()) {
        for (const json& nested : *counter) {
            take(nested, verdict);
        }
    }
}

}  // namespace

std::optional<ValidationVerdict> readValidationVerdict(const std::string& text) {
    try {
        const json report = json::parse(text);
        ValidationVerdict verdict;
        verdict.summary = report.value("summary", "");
        // A report without "signatures" throws here and gives nothing, whereas an empty list gives
        // a verdict with a count of 0.
        for (const json& signature : report.at("signatures")) {
            take(signature, verdict);
        }
        return verdict;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace notar2::cli
