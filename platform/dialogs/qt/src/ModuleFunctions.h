// The module's functions over the C types of DialogModule.h: each shows its window on the GUI
// thread (GuiThread.h) and returns what the user did.
#pragma once

#include <notar2/DialogModule.h>

namespace notar2::dialogs {

int pickCertificate(const Notar2CertificateRow* rows, int count,
                    const Notar2PickerCallbacks* callbacks);
void showStatus(const Notar2StatusLine* lines, int count, void* context,
                void (*showCertificate)(void* context));
char* promptPassword();
char* promptPin(const char* tokenLabel);
void freeText(char* text);
void openFile(const char* path);
void showMessage(const char* caption, const char* text);

}  // namespace notar2::dialogs
