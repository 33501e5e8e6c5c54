#include "QtUserDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

#include "app/About.h"

namespace notar2::wizard {
namespace {

// "xml" for "XML Files (*.xml)"; empty for a filter of several patterns or of none.
QString filterSuffix(const QString& filter) {
    static const QRegularExpression onePattern(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch match = onePattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// One set-up for both directions, so that the filter and the checks are set alike.
void configure(QFileDialog& dialog, const FileDialogRequest& request,
               QFileDialog::AcceptMode mode) {
    dialog.setAcceptMode(mode);
    dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // The destination page asks its own overwrite question when Next is pressed.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // A name typed without an ending gets that of the chosen filter, so that the choice
        // of a format is kept in the name.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, fallback = request.defaultSuffix](const QString& filter) {
                             const QString suffix = filterSuffix(filter);
                             dialog.setDefaultSuffix(suffix.isEmpty() ? fallback : suffix);
                         });
    }
}

}  // namespace

void QtUserDialogs::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtUserDialogs::askYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtUserDialogs::inputMasked(QWidget* parent, const QString& title, const QString& prompt) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Password, QString(), &accepted);
    return accepted ? text : QString();
}

QStringList QtUserDialogs::openFiles(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    configure(dialog, request, QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

QString QtUserDialogs::saveFile(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    configure(dialog, request, QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void QtUserDialogs::open(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace notar2::wizard
