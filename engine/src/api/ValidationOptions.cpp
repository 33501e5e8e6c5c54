/*
 * Turns the validation fields of a caller's record into a report format, a time and a policy.
 * Defaults are set first and then replaced field by field; the first bad field ends the reading
 * with its reason recorded for getErrorMsg. On a refusal the output may be partly filled and is
 * not to be used.
 */
#include "api/ValidationOptions.h"

#include <notar2/AsciiCase.h>

#include <cstddef>

#include "codes/ResultCodes.h"
#include "policy/PolicyFile.h"
#include "runtime/LastError.h"

namespace notar2 {
namespace {

int32_t refuse(const std::string& why) {
    recordError(kUnsupportedOption, why);
    return kUnsupportedOption;
}

bool readFormat(const char* name, ReportFormat& out) {
    static constexpr struct {
        const char* name;
        ReportFormat format;
    } kFormats[] = {
        {"xml", ReportFormat::Xml},
        {"json", ReportFormat::Json},
        {"summary", ReportFormat::Summary},
    };
    if (name == nullptr || name[0] == '\0') {
        out = ReportFormat::Xml;
        return true;
    }
    for (const auto& known : kFormats) {
        if (equalsIgnoringAsciiCase(name, known.name)) {
            out = known.format;
            return true;
        }
    }
    return false;
}

}  // namespace

int32_t readValidationOptions(const NOTAR_OPTIONS* options, ValidationOptions& out) {
    out = ValidationOptions{};
    out.policy = defaultPolicy();
    // A shorter record ends before these fields, so reading them would run past the caller's
    // memory. It keeps the defaults, policy included.
    if (options == nullptr || options->cbSize < NOTAR_OPTIONS_V5_SIZE) {
        return kSuccess;
    }
    if (!readFormat(options->reportFormat, out.format)) {
        // The name cannot be null here, as readFormat takes null for XML.
        return refuse(std::string("Unknown report format \"") + options->reportFormat + "\".");
    }
    if (options->validationTime != nullptr && options->validationTime[0] != '\0') {
        out.at = validation::parseIsoTime(options->validationTime);
        // A time that cannot be read is refused, since an empty value would mean validating as of
        // now.
        if (!out.at) {
            return refuse(std::string("The validation time \"") + options->validationTime +
                          "\" is not a time with its zone (2026-12-18T09:30:00Z).");
        }
    }
    if (options->policyFile != nullptr && options->policyFile[0] != '\0') {
        std::string error;
        auto policy = loadPolicyFile(options->policyFile, error);
        if (!policy) {
            return refuse(error);
        }
        out.policy = std::move(*policy);
    }
    return kSuccess;
}

}  // namespace notar2
