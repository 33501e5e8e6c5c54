#include "PinPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"

namespace notar2::dialogs {

PinPrompt::PinPrompt(const QString& tokenLabel, QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)) {
    setWindowTitle(tr("Notar 2.0"));
    // Larger than the password prompt: a token label has up to 32 characters, which take a
    // line of their own when they do not fit beside the prompt's words.
    setFixedSize(units::size(280, 67));

    auto* prompt = new QLabel(tr("Enter PIN for %1:").arg(tokenLabel), this);
    prompt->setObjectName(QStringLiteral("pinLabel"));
    prompt->setGeometry(units::rect(7, 7, 266, 20));
    prompt->setWordWrap(true);

    edit_->setObjectName(QStringLiteral("pinEdit"));
    edit_->setGeometry(units::rect(7, 28, 266, 14));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setFocus();

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(units::rect(79, 46, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(units::rect(151, 46, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The line edit keeps the PIN in its own buffers; overwriting its text is the most that can
// be done to leave no copy behind.
PinPrompt::~PinPrompt() {
    edit_->setText(QString(edit_->text().size(), QLatin1Char('\0')));
    edit_->clear();
}

QString PinPrompt::pin() const { return edit_->text(); }

}  // namespace notar2::dialogs
