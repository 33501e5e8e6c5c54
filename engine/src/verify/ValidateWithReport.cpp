/*
 * Answers a request with two readings of one document: VerifySignature() gives the status string
 * and code, then validateDocument() supplies the facts for the report. The document is first made
 * readable twice, and both readings use the same name. A cancel noticed before the second reading
 * returns without a report.
 */
#include "verify/ValidateWithReport.h"

#include <ctime>
#include <memory>
#include <stdexcept>

#include "api/EngineStrings.h"
#include "codes/ResultCodes.h"
#include "reports/EtsiReportWriter.h"
#include "reports/JsonReportWriter.h"
#include "reports/SummaryWriter.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "verify/SpooledDocument.h"
#include "verify/ValidateDocument.h"
#include "verify/VerifySignature.h"

namespace notar2 {
namespace {

// Xml leaves the switch for the last line, where a result without signatures gives an empty
// string; the other two formats are written even then.
std::string written(const validation::ValidationResult& result, ReportFormat format) {
    switch (format) {
        case ReportFormat::Json:
            return reports::writeJsonReport(result);
        case ReportFormat::Summary:
            return reports::writeSummary(result);
        case ReportFormat::Xml:
            break;
    }
    // A report of no signature is not one the schema admits: the code says what happened.
    return result.signatures.empty() ? std::string() : reports::writeEtsiReport(result);
}

}  // namespace

NOTAR_RESULT ValidateWithReport(NOTAR_PROP prop, const ValidationOptions& options) {
    std::unique_ptr<SpooledDocument> spooled;
    if (prop.cFileNames != nullptr) {
        try {
            spooled = std::make_unique<SpooledDocument>(prop.cFileNames);
        } catch (const std::exception& e) {
            // VerifySignature() has not run and cleared the last error, so an earlier request's
            // error could otherwise remain.
            resetLastError();
            recordError(kXmlParseFailed, e.what());
            return {nullptr, newResultString("XXXX"), kXmlParseFailed};
        }
        if (progressCancelled()) {
            return {nullptr, nullptr, kCancelledByCaller};
        }
        // The pointer belongs to the string inside spooled, which is declared at the top of the
        // function so that it lasts through both readings.
        prop.cFileNames = spooled->name().c_str();
    }
    // The status string and code stay exactly what a verification answers; the report is
    // the validation's own reading of the same document.
    NOTAR_RESULT result = VerifySignature(prop);
    if (result.error == kCancelledByCaller || progressCancelled()) {
        return result;
    }
    DocumentValidation request;
    request.fileName = prop.cFileNames != nullptr ? prop.cFileNames : "";
    request.hmacPassword = prop.hmacPassword != nullptr ? prop.hmacPassword : "";
    // Without a requested time, the signatures are judged at the present one.
    request.when = options.at.value_or(static_cast<validation::UtcSeconds>(std::time(nullptr)));
    request.revocation = prop.bCheckCRL != 0;
    request.policy = &options.policy;
    validation::ValidationResult validated;
    if (!request.fileName.empty()) {
        // The returned code is not used: result.error already holds the verification's code, and a
        // document that could not be read leaves validated without signatures.
        validateDocument(request, validated);
    }
    const std::string report = written(validated, options.format);
    result.xml = report.empty() ? nullptr : newResultString(report);
    return result;
}

}  // namespace notar2
