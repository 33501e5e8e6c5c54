// The module's one export: the table of its functions, for the engine to bind at run time.
#include <notar2/DialogModule.h>

#include "ModuleFunctions.h"

// Everything else stays hidden (the project builds with hidden visibility).
#define NOTAR2_EXPORT extern "C" __attribute__((visibility("default")))

NOTAR2_EXPORT const Notar2DialogModule* notar2_dialog_module() {
    static const Notar2DialogModule module = [] {
        Notar2DialogModule table{};
        table.version = NOTAR2_DIALOG_MODULE_VERSION;
        table.pickCertificate = notar2::dialogs::pickCertificate;
        table.showStatus = notar2::dialogs::showStatus;
        table.promptPassword = notar2::dialogs::promptPassword;
        table.freeText = notar2::dialogs::freeText;
        table.openFile = notar2::dialogs::openFile;
        table.showMessage = notar2::dialogs::showMessage;
        table.promptPin = notar2::dialogs::promptPin;
        return table;
    }();
    return &module;
}
