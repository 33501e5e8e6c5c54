// The prompt for the HMAC password.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace notar2::dialogs {

class PasswordPrompt : public QDialog {
    Q_OBJECT

  public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    // The text typed so far.
    QString password() const;

  private:
    QLineEdit* edit_;
};

}  // namespace notar2::dialogs
