// The status window: three or four lines of text, each with the icon of its state.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

namespace notar2::dialogs {

struct StatusLine {
    QString text;
    int state;  // NOTAR2_STATE_*; any other value shows no icon
};

class StatusWindow : public QDialog {
    Q_OBJECT

  public:
    // With four lines the window is the taller form, which has a Show Certificate button that
    // calls `showCertificate` (when given); otherwise it is the three-line form, and lines
    // beyond the third are not shown.
    explicit StatusWindow(const QList<StatusLine>& lines,
                          std::function<void()> showCertificate = {}, QWidget* parent = nullptr);
};

}  // namespace notar2::dialogs
