#include "Messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Module.h"
#include "notar2/DialogModule.h"
#include "notar2/DynamicLibrary.h"

namespace notar2::automation {
namespace {

constexpr const char* kCaption = "Notar v2.0 Message";

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// NOTAR2_UI chooses as it does for the engine's dialogs: "qt" always tries the dialog
// module, "none" and "tty" never do, and by default a display decides.
bool wantsGui() {
    const char* choice = std::getenv("NOTAR2_UI");
    if (choice != nullptr && *choice != '\0') {
        return std::strcmp(choice, "qt") == 0;
    }
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

// Shows the message through the Qt dialog module beside the server; false when it is
// missing or of another version.
bool showInDialog(const std::string& text) {
    const std::string& server = modulePath();
    const DynamicLibrary module(server.substr(0, server.rfind('/') + 1) +
                                NOTAR2_QT_DIALOGS_LIBRARY_NAME);
    const auto entry = module.symbol<Notar2DialogModuleFn>(NOTAR2_DIALOG_MODULE_SYMBOL);
    const Notar2DialogModule* dialogs = entry != nullptr ? entry() : nullptr;
    if (dialogs == nullptr || dialogs->version != NOTAR2_DIALOG_MODULE_VERSION ||
        dialogs->showMessage == nullptr) {
        return false;
    }
    dialogs->showMessage(kCaption, text.c_str());
    return true;
}

}  // namespace

void showMessage(const std::string& text) {
    if (wantsGui() && showInDialog(text)) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str());
    std::fflush(stderr);
}

}  // namespace notar2::automation
