/*
 * Copies the validation options of a Prop into UTF-8 strings and lends them to the engine's
 * options record as C strings.
 */
#include "ValidationOptions.h"

#include "notar2/com/Bstr.h"

namespace notar2::automation {
namespace {

// The pointer belongs to the string, so it ends when the string is changed or destroyed.
const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

ValidationOptions ValidationOptions::read(IProp& prop) {
    ValidationOptions options;
    IProp6* validation = nullptr;
    if (SUCCEEDED(prop.QueryInterface(IID_IProp6, reinterpret_cast<void**>(&validation))) &&
        validation != nullptr) {
        com::Bstr format;
        com::Bstr time;
        com::Bstr policy;
        validation->get_ReportFormat(format.put());
        validation->get_ValidationTime(time.put());
        validation->get_PolicyFile(policy.put());
        // The values are in local Bstrs by now, so the conversions below no longer need the
        // interface.
        validation->Release();
        options.reportFormat_ = format.toUtf8();
        options.validationTime_ = time.toUtf8();
        options.policyFile_ = policy.toUtf8();
    }
    return options;
}

void ValidationOptions::applyTo(NOTAR_OPTIONS& record) const {
    record.reportFormat = orNull(reportFormat_);
    record.validationTime = orNull(validationTime_);
    record.policyFile = orNull(policyFile_);
}

}  // namespace notar2::automation
