/*
 * A fixed-size modal dialog that puts one of two questions to the user. The constructor builds the
 * widgets and ties the buttons to accept and reject; ask then sets the text and turns the result
 * of exec into a bool. The check box plays no part in that result, so a caller reads dontAskAgain
 * separately.
 */
#include "TFMultFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "window/WindowPlacement.h"

namespace notar2::wizard {

TFMultFiles::TFMultFiles(QWidget* parent)
    : QDialog(parent),
      msg(new QLabel(this)),
      bYes(new QPushButton(tr("Yes"), this)),
      bNo(new QPushButton(tr("No"), this)),
      bDontAgain(new QCheckBox(tr("Don't ask me this question again"), this)) {
    setObjectName(QStringLiteral("TFMultFiles"));
    setWindowTitle(tr("Warning"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(354, 116);
    centreOnScreen(*this);

    msg->setObjectName(QStringLiteral("msg"));
    // Positions are absolute within the 354 by 116 window: 10 + 334 leaves a 10-pixel right
    // margin, which bNo repeats with 274 + 70.
    msg->setGeometry(10, 4, 334, 60);
    msg->setWordWrap(true);
    QFont font = msg->font();
    font.setPointSize(13);
    msg->setFont(font);

    bDontAgain->setObjectName(QStringLiteral("bDontAgain"));
    bDontAgain->setGeometry(10, 92, 334, 20);

    bYes->setObjectName(QStringLiteral("bYes"));
    bYes->setGeometry(196, 64, 70, 24);
    bYes->setDefault(true);
    connect(bYes, &QPushButton::clicked, this, &QDialog::accept);

    bNo->setObjectName(QStringLiteral("bNo"));
    bNo->setGeometry(274, 64, 70, 24);
    connect(bNo, &QPushButton::clicked, this, &QDialog::reject);
}

void TFMultFiles::setQuestion(bool duplicate) {
    msg->setText(duplicate ? tr("The file with the same name already exists in the list. Are "
                                "you sure you want to add it again?")
                           : tr("The file with the same name already exists. Are you sure you "
                                "want to overwrite it?"));
}

// Blocks until the dialog is closed, and sets the text first because the same window serves both
// questions.
bool TFMultFiles::ask(bool duplicate) {
    setQuestion(duplicate);
    return exec() == QDialog::Accepted;
}

bool TFMultFiles::dontAskAgain() const { return bDontAgain->isChecked(); }

}  // namespace notar2::wizard
