/*
 * Loads the engine, runs one validation with the settings carried in the request, and returns
 * either the report's text or an error for the user. Each failure returns early with the text left
 * empty. The engine's strings live only within the call, so the report is copied out before they
 * are released.
 */
#include "ReportRequest.h"

#include <cstring>
#include <memory>

#include "EngineLibrary.h"
#include "Notar2.h"
#include "notar2/ResultTexts.h"

namespace notar2::wizard {

FetchedReport fetchReport(const ReportRequest& request, const char* format) {
    // Declared before the strings below, so it is destroyed after them and the engine is still
    // loaded when they are freed.
    EngineLibrary engine(request.engineFile);
    if (!engine) {
        return {{}, "Can't find Notar2.dll. Error: " + std::to_string(engine.errorNumber())};
    }
    const auto validate =
        engine.function<NOTAR2_VALIDATEWITHOPTIONS_FN>(NOTAR2_VALIDATEWITHOPTIONS_SYMBOL);
    const auto freeString = engine.function<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL);
    // Checked before validating, because without FreeString the returned strings could not be
    // released.
    if (validate == nullptr || freeString == nullptr) {
        return {{}, "Can't find validateWithOptions() function in Notar2.dll."};
    }
    NOTAR_PROP prop{};
    prop.cFileNames = request.fileName.c_str();
    prop.sigType = SIG_TYPE_DETACHED;
    // The user has seen the verification's status window already.
    prop.bShowDlg = 0;
    prop.bCheckCRL = request.checkCRL ? 1 : 0;
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.reportFormat = format;
    options.validationTime =
        request.validationTime.empty() ? nullptr : request.validationTime.c_str();
    const NOTAR_RESULT result = validate(prop, &options);
    // Released by the engine that made them, before it is unloaded.
    const auto release = [freeString](char* text) { freeString(text); };
    const std::unique_ptr<char, decltype(release)> xml(result.xml, release);
    const std::unique_ptr<char, decltype(release)> status(result.status, release);
    if (xml == nullptr) {
        return {{}, "Error code " + std::to_string(result.error) + ": " + codeText(result.error)};
    }
    // The std::string copy is made before xml's destructor frees the buffer.
    return {xml.get(), {}};
}

}  // namespace notar2::wizard
