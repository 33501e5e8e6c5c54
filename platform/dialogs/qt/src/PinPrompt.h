// The prompt for the PIN of a token that holds the signing key.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace notar2::dialogs {

class PinPrompt : public QDialog {
    Q_OBJECT

  public:
    explicit PinPrompt(const QString& tokenLabel, QWidget* parent = nullptr);
    ~PinPrompt() override;

    // The PIN typed so far.
    QString pin() const;

  private:
    QLineEdit* edit_;
};

}  // namespace notar2::dialogs
