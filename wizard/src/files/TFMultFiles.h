// The small yes/no question about a file name that is already in use: a duplicate in the
// list of files to sign, or a destination file that exists.  One window, made at start and
// reused; its "Don't ask me this question again" box keeps whatever the user last left in it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace notar2::wizard {

class TFMultFiles : public QDialog {
    Q_OBJECT

  public:
    explicit TFMultFiles(QWidget* parent = nullptr);

    // Puts the duplicate question (true) or the overwrite question (false) into `msg`.
    void setQuestion(bool duplicate);

    // Asks the question modally; true for Yes.  Closing the window counts as No.
    bool ask(bool duplicate);

    bool dontAskAgain() const;

  private:
    QLabel* msg;
    QPushButton* bYes;
    QPushButton* bNo;
    QCheckBox* bDontAgain;
};

}  // namespace notar2::wizard
