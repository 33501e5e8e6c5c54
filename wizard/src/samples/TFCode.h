// The window that shows a code sample for the user to copy.  Made at start and reused.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace notar2::wizard {

class TFCode : public QDialog {
    Q_OBJECT

  public:
    explicit TFCode(QWidget* parent = nullptr);

  private:
    QPlainTextEdit* mCode;
};

}  // namespace notar2::wizard
