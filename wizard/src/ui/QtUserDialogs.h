// The wizard's questions answered by Qt's standard dialogs and the desktop's opener.
#pragma once

#include "UserDialogs.h"

namespace notar2::wizard {

class QtUserDialogs final : public UserDialogs {
  public:
    void showMessage(QWidget* parent, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& text) override;
    QString inputMasked(QWidget* parent, const QString& title, const QString& prompt) override;
    QStringList openFiles(QWidget* parent, const FileDialogRequest& request) override;
    QString saveFile(QWidget* parent, const FileDialogRequest& request) override;
    void open(const QUrl& url) override;
};

}  // namespace notar2::wizard
