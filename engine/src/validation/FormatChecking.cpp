/*
 * Turns each recorded structural problem into a failure; with none recorded the conclusion stays
 * passed.
 */
#include "validation/BuildingBlocks.h"

namespace notar2::validation {

Conclusion checkFormat(const SignatureFacts& facts) {
    Conclusion conclusion;
    for (const std::string& problem : facts.formatProblems) {
        conclusion.fail(SubIndication::FormatFailure, problem);
    }
    return conclusion;
}

}  // namespace notar2::validation
