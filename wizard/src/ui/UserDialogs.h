// The questions the wizard puts to its user in the platform's standard dialogs: messages,
// yes-or-no questions, the password input box, file choosers, and handing a document or web address
// to the desktop.  The program answers them with Qt's dialogs (QtUserDialogs); tests answer them
// from a script, so that every path through the pages can be walked without a person.
#pragma once

#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

namespace notar2::wizard {

// What a file chooser shows and accepts.  `filter` uses Qt's "Text (*.ext);;..." form.
struct FileDialogRequest {
    QString filter;
    QString defaultSuffix;  // without the dot; empty for none
    bool mustExist = false;
    bool multiple = false;
};

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // A modal message with an OK button, titled with the application's title.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;

    // A modal question with Yes and No buttons, No the default; true for Yes.  Closing the
    // window counts as No.
    virtual bool askYesNo(QWidget* parent, const QString& text) = 0;

    // A modal input box whose typed characters are masked; empty when it is cancelled.
    virtual QString inputMasked(QWidget* parent, const QString& title, const QString& prompt) = 0;

    // The chosen files, empty when the chooser is cancelled.
    virtual QStringList openFiles(QWidget* parent, const FileDialogRequest& request) = 0;

    // The chosen name, empty when the chooser is cancelled.
    virtual QString saveFile(QWidget* parent, const FileDialogRequest& request) = 0;

    // Hands a document or web address to the desktop's opener; the wizard does not check
    // whether that succeeded, since the desktop reports its own failures.
    virtual void open(const QUrl& url) = 0;
};

}  // namespace notar2::wizard
