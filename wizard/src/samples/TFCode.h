// The window that shows a code sample for the user to copy.  Made at start and reused.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace notar2::wizard {

class TFCode : public QDialog {
    Q_OBJECT

  public:
    explicit TFCode(QWidget* parent = nullptr);

    // Empties the memo, takes `caption` as the window's title, adds `lines` and shows the
    // window modally until the user closes it.
    void showSample(const QString& caption, const QStringList& lines);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPlainTextEdit* mCode;
};

}  // namespace notar2::wizard
