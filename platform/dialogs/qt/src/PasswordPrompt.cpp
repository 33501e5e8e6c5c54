/*
 * Shows a small fixed-size window with one masked line edit and two buttons. OK and Cancel end
 * exec() with QDialog's standard accepted and rejected results, and the caller then reads the text
 * through password() while the dialog object still exists.
 */
#include "PasswordPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

#include "DialogUnits.h"

namespace notar2::dialogs {

PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent), edit_(new QLineEdit(this)) {
    setWindowTitle(tr("Notar 2.0"));
    // In pixels 279 by 93, as 57 * 1.625 = 92.625 is rounded up.
    setFixedSize(units::size(186, 57));

    auto* prompt = new QLabel(tr("Enter HMAC Passord:"), this);
    prompt->setGeometry(units::rect(7, 7, 172, 10));

    edit_->setObjectName(QStringLiteral("passwordEdit"));
    edit_->setGeometry(units::rect(7, 18, 172, 14));
    edit_->setEchoMode(QLineEdit::Password);
    // A key may be longer than a line edit's usual limit.
    edit_->setMaxLength(std::numeric_limits<int>::max());
    edit_->setFocus();

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(units::rect(32, 36, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(units::rect(107, 36, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The password echo mode masks only the display; text() returns the real characters.
QString PasswordPrompt::password() const { return edit_->text(); }

}  // namespace notar2::dialogs
