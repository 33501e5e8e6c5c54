// The dialogs as Qt windows, shown by the Qt dialog module.  The engine loads the module only
// here, so that hosts which never show a window never load Qt.
#include <notar2/DialogModule.h>
#include <notar2/DynamicLibrary.h>

#include "dialogs/DialogBackend.h"
#include "runtime/ProgramDirectory.h"

namespace notar2 {
namespace {

class QtDialogBackend final : public DialogBackend {
  public:
    QtDialogBackend(DynamicLibrary library, const Notar2DialogModule* module)
        : library_(std::move(library)), module_(module) {}

    int pickCertificate(const std::vector<CertificateRow>& rows, PickerActions& actions) override {
        std::vector<Notar2CertificateRow> cells;
        cells.reserve(rows.size());
        for (const auto& row : rows) {
            cells.push_back({row.issuedTo.c_str(), row.issuedBy.c_str(), row.expirationDate.c_str(),
                             row.serialNumber.c_str()});
        }
        const Notar2PickerCallbacks callbacks{
            &actions,
            [](void* context, int row) -> int {
                return static_cast<PickerActions*>(context)->accept(static_cast<std::size_t>(row));
            },
            [](void* context, int row) {
                static_cast<PickerActions*>(context)->showCertificate(
                    static_cast<std::size_t>(row));
            }};
        return module_->pickCertificate(cells.data(), static_cast<int>(cells.size()), &callbacks);
    }

    void showStatus(const StatusDialog& dialog,
                    const std::function<void()>& showCertificate) override {
        std::vector<Notar2StatusLine> lines;
        for (const auto& line : dialog.lines) {
            lines.push_back({line.text.c_str(), line.state});
        }
        using Callback = void (*)(void*);
        const Callback callShow = [](void* c) {
            (*static_cast<const std::function<void()>*>(c))();
        };
        module_->showStatus(lines.data(), static_cast<int>(lines.size()),
                            const_cast<std::function<void()>*>(&showCertificate),
                            showCertificate ? callShow : nullptr);
    }

    std::string promptPassword() override {
        char* text = module_->promptPassword();
        std::string password = text != nullptr ? text : "";
        module_->freeText(text);
        return password;
    }

    std::optional<Secret> promptPin(const std::string& tokenLabel) override {
        char* text = module_->promptPin(tokenLabel.c_str());
        if (text == nullptr) {
            return std::nullopt;
        }
        Secret pin(text);
        module_->freeText(text);  // wipes it
        return pin;
    }

    void openFile(const std::string& path) override { module_->openFile(path.c_str()); }
    void showMessage(const std::string& text) override {
        module_->showMessage("Notar 2.0", text.c_str());
    }

  private:
    DynamicLibrary library_;
    const Notar2DialogModule* module_;
};

}  // namespace

std::unique_ptr<DialogBackend> makeQtDialogBackend() {
    // Qt keeps pointers into the module (its resources, its classes) for the rest of the
    // process, so the module is never unloaded once loaded.
    DynamicLibrary library(getEngineDirectory() + NOTAR2_QT_DIALOGS_LIBRARY_NAME,
                           RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto entry = library.symbol<Notar2DialogModuleFn>(NOTAR2_DIALOG_MODULE_SYMBOL);
    const Notar2DialogModule* module = entry != nullptr ? entry() : nullptr;
    // An older module lacks the later functions (the PIN prompt), so only this version does.
    if (module == nullptr || module->version != NOTAR2_DIALOG_MODULE_VERSION) {
        return nullptr;
    }
    return std::make_unique<QtDialogBackend>(std::move(library), module);
}

}  // namespace notar2
