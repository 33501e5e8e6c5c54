/*
 * DialogModule.h - the interface between the engine and its GUI dialog module.
 *
 * The engine's dialogs (certificate picker, status windows, password and PIN prompts) have a Qt
 * implementation in a module of its own (libnotar2qtdialogs.so), which the engine loads from
 * its own folder only when a GUI dialog is to be shown, so that command-line and script hosts
 * never load Qt.  The engine keeps all logic (which certificates, which texts); the module
 * only shows what it is given and reports what the user did.
 *
 * Every function is modal: it returns when the user has closed the window.  Called on a
 * thread other than the GUI thread of a running Qt application, the module shows the window
 * on the GUI thread and waits; in a process without a Qt application it makes one for the
 * duration of the dialog.  Strings are UTF-8.
 */
#ifndef NOTAR2_DIALOG_MODULE_H
#define NOTAR2_DIALOG_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define NOTAR2_QT_DIALOGS_LIBRARY_NAME "libnotar2qtdialogs.so"
#define NOTAR2_DIALOG_MODULE_SYMBOL "notar2_dialog_module"
#define NOTAR2_DIALOG_MODULE_VERSION 4

/* Results of pickCertificate. */
#define NOTAR2_PICKER_OK 1
#define NOTAR2_PICKER_CANCEL 0
#define NOTAR2_PICKER_CLOSED 2 /* closed by the window manager or Escape */

/* States of a status line; the window shows a check mark, a cross or a question mark. */
#define NOTAR2_STATE_GOOD 0
#define NOTAR2_STATE_BAD 1
#define NOTAR2_STATE_UNDETERMINED 2

/* One row of the picker, in the four columns "Issued to", "Issued by", "Expiration Date" and
 * "Serial No". */
typedef struct Notar2CertificateRow {
    const char* issuedTo;
    const char* issuedBy;
    const char* expirationDate;
    const char* serialNumber;
} Notar2CertificateRow;

typedef struct Notar2PickerCallbacks {
    void* context;
    /* OK was pressed with `row` selected.  Nonzero: the certificate was found and the picker
     * closes with NOTAR2_PICKER_OK; zero: it stays open. */
    int (*accept)(void* context, int row);
    /* Show Certificate was pressed with `row` selected. */
    void (*showCertificate)(void* context, int row);
} Notar2PickerCallbacks;

typedef struct Notar2StatusLine {
    const char* text;
    int state; /* NOTAR2_STATE_*; any other value shows no icon */
} Notar2StatusLine;

typedef struct Notar2DialogModule {
    int version; /* NOTAR2_DIALOG_MODULE_VERSION */

    /* The certificate picker.  OK without a selection does nothing. */
    int (*pickCertificate)(const Notar2CertificateRow* rows, int count,
                           const Notar2PickerCallbacks* callbacks);

    /* The status window ("Status") with 3 or 4 lines.  The four-line window has a Show
     * Certificate button, which calls showCertificate when it is not null. */
    void (*showStatus)(const Notar2StatusLine* lines, int count, void* context,
                       void (*showCertificate)(void* context));

    /* The HMAC password prompt.  Returns the text typed when OK was pressed, "" after Cancel;
     * release it with freeText. */
    char* (*promptPassword)(void);
    /* Overwrites the text with zeros and releases it; null is ignored. */
    void (*freeText)(char* text);

    /* Opens a file with the desktop's default application. */
    void (*openFile)(const char* path);

    /* A message box with the caption given and an OK button. */
    void (*showMessage)(const char* caption, const char* text);

    /* The PIN prompt of a token: "Enter PIN for <tokenLabel>:" over a line edit that hides what
     * is typed.  Returns the PIN when OK was pressed, null after Cancel; release it with
     * freeText.  Since version 4. */
    char* (*promptPin)(const char* tokenLabel);
} Notar2DialogModule;

typedef const Notar2DialogModule* (*Notar2DialogModuleFn)(void);

/* Exported by the module under NOTAR2_DIALOG_MODULE_SYMBOL. */
const Notar2DialogModule* notar2_dialog_module(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NOTAR2_DIALOG_MODULE_H */
