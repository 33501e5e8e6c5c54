// Answers the wizard's standard dialogs from a script and records what was asked, so that a
// test can walk the pages without a person.  A question without a scripted answer fails the
// test and is answered as if cancelled.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <vector>

#include "ui/UserDialogs.h"

namespace notar2::wizard::test {

class ScriptedDialogs final : public UserDialogs {
  public:
    // What the user answers, in the order the questions come.
    std::deque<bool> yesNoAnswers;        // true for Yes
    std::deque<QString> passwords;        // an empty answer is a cancelled box
    std::deque<QStringList> openAnswers;  // an empty list is a cancelled chooser
    std::deque<QString> saveAnswers;

    // What the wizard asked or did.
    QStringList messages;
    QStringList questions;
    QStringList inputBoxes;  // "title|prompt"
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::vector<QUrl> opened;

    void showMessage(QWidget* parent, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
    QString inputMasked(QWidget* parent, const QString& title, const QString& prompt) override;
    QStringList openFiles(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFile(QWidget* parent, const FileDialogRequest& request) override;
    void open(const QUrl& url) override;
};

}  // namespace notar2::wizard::test
