// No one to ask: the picker takes the certificate named by NOTAR2_CERT (a thumbprint in hex,
// any case) and is cancelled without it; the prompt answers empty; status windows are
// skipped.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "dialogs/DialogBackend.h"

namespace notar2 {
namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

class NonInteractiveDialogBackend final : public DialogBackend {
  public:
    int pickCertificate(const std::vector<CertificateRow>& rows, PickerActions& actions) override {
        const char* wanted = std::getenv("NOTAR2_CERT");
        if (wanted == nullptr || *wanted == '\0') {
            return kPickerCancel;
        }
        const std::string thumbprint = lowerCase(wanted);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].thumbprintHex == thumbprint) {
                return actions.accept(row) ? kPickerOk : kPickerCancel;
            }
        }
        return kPickerCancel;
    }

    void showStatus(const StatusDialog&, const std::function<void()>&) override {}
    std::string promptPassword() override { return {}; }
    void openFile(const std::string&) override {}
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

}  // namespace

std::unique_ptr<DialogBackend> makeNonInteractiveDialogBackend() {
    return std::make_unique<NonInteractiveDialogBackend>();
}

}  // namespace notar2
