// One more validation of a verified document for its report in another format, made when the
// user saves the report: the engine loaded for the call, as for every operation, and no
// window of its own shown.
#pragma once

#include <string>

namespace notar2::wizard {

// What was verified and how, so that a second validation judges as the first did.
struct ReportRequest {
    std::string engineFile;
    std::string fileName;
    bool checkCRL = false;
    // The first validation's time, so that both reports judge at the same moment.
    std::string validationTime;
};

struct FetchedReport {
    std::string text;   // the report; empty on failure
    std::string error;  // why there is none, for the user
};

// Validates `request.fileName` again with reportFormat `format` ("xml", "json", "summary").
FetchedReport fetchReport(const ReportRequest& request, const char* format);

}  // namespace notar2::wizard
