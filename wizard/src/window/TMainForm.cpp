/*
 * Ties together the window's lifetime, its keyboard handling and its file and option controls. The
 * constructor builds the pages and installs an application-wide key filter; the first activation
 * then loads the settings and picks the opening page, and closing waits for the worker before the
 * settings are saved. The click slots put chosen paths into the controls, and the const methods at
 * the end work out the signature type and operation afresh from those controls and state_ on each
 * call.
 */
#include "TMainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include "LinkLabel.h"
#include "RadioGroup.h"
#include "WindowPlacement.h"
#include "app/About.h"
#include "engine/ProgressThread.h"
#include "files/FileList.h"
#include "files/FileNames.h"
#include "files/TFMultFiles.h"
#include "settings/SettingsFile.h"
#include "ui/UserDialogs.h"

namespace notar2::wizard {
namespace {

// The file choosers of the pages.  "*" is the pattern that lists every file here.
const FileDialogRequest kOpenDialog1{
    QStringLiteral("All files (*);;XML files (*.xml)"), {}, true, true};
const FileDialogRequest kOpenDialog2{QStringLiteral("XML Files (*.xml)"), {}, true, false};
const FileDialogRequest kSaveDialog1{QStringLiteral("XML Files (*.xml)"), QStringLiteral("xml"),
                                     false, false};

}  // namespace

// The dialogs, multFiles and code objects are kept by reference, so they must outlive the window.
TMainForm::TMainForm(UserDialogs& dialogs, TFMultFiles& multFiles, TFCode& code,
                     MainFormFiles files, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      multFiles_(multFiles),
      code_(code),
      files_(std::move(files)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(applicationTitle());
    // A fixed window with a minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Set before centreOnScreen, which computes the position from the window's current size.
    setFixedSize(536, 385);

    createPages();
    createCaptionBand();
    createButtonRow();
    // pc and TabSheet0 are null until the create calls above have run.
    pc->setCurrentWidget(TabSheet0);
    centreOnScreen(*this);

    // The window sees keys before its controls do, for F1 and the default button.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() { waitForWorker(); }

// The flag is set before FormActivate runs, so a further activation, even one arriving meanwhile,
// cannot load the settings again over the user's choices.
bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        FormActivate();
    }
    return QWidget::event(event);
}

void TMainForm::FormActivate() {
    applySettings(loadSettings(files_.settingsFile));
    settingsRead_ = true;
    if (cbWelcome->isChecked()) {
        // Shown directly rather than through the page's show step: there is no page to go
        // back to yet.
        pc->setCurrentWidget(TabSheet1);
        lblCaption->setText(tr("Choose action"));
    } else {
        showWelcomePage();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    waitForWorker();
    FormClose();
    event->accept();
}

void TMainForm::FormClose() {
    // Settings that were never read must not be overwritten with the window's defaults.
    if (!settingsRead_) {
        return;
    }
    // Only the first activation sets this flag, so the settings are written at most once per
    // window, even if it is closed again. A failed write is reported but does not keep the window
    // open.
    settingsRead_ = false;
    if (!saveSettings(files_.settingsFile, collectSettings())) {
        dialogs_.showMessage(this, tr("Unable to write to %1").arg(files_.settingsFile));
    }
}

// Being installed on the application, the filter sees events for objects outside this window too;
// those pass through with false, so other dialogs keep their own F1 and Enter. Returning true
// consumes the key before the control gets it.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyRelease && type != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // F1 acts on release, and auto-repeat releases are skipped, so holding the key down opens the
    // help once.
    if (type == QEvent::KeyRelease && key->key() == Qt::Key_F1 && !key->isAutoRepeat()) {
        Button1Click();
        return true;
    }
    if (type == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        // Enter presses the focused button, and everywhere else the default button.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QPushButton* target = focused != nullptr && focused->window() == this ? focused : bNext;
        // With the target disabled or hidden nothing is clicked, yet the key is still consumed.
        if (target->isEnabled() && target->isVisible()) {
            target->click();
        }
        return true;
    }
    return false;
}

void TMainForm::Button1Click() { dialogs_.open(QUrl::fromLocalFile(files_.helpFile)); }

void TMainForm::Button2Click() { close(); }

void TMainForm::Label10Click() { dialogs_.open(QUrl(makerWebAddress())); }

void TMainForm::Button6Click() {
    const QStringList chosen = dialogs_.openFiles(this, kOpenDialog2);
    if (!chosen.isEmpty()) {
        edValidateFile->setText(chosen.constFirst());
    }
}

void TMainForm::bSaveFileClick() {
    const QString chosen = dialogs_.saveFile(this, kSaveDialog1);
    if (!chosen.isEmpty()) {
        edSaveFile->setText(chosen);
    }
}

void TMainForm::bAddFileClick() {
    const QStringList chosen = dialogs_.openFiles(this, kOpenDialog1);
    if (chosen.isEmpty()) {
        return;
    }
    // Only the first of several chosen files is taken.
    const QString name = chosen.constFirst();
    const auto add = [&] {
        appendFile(*lb, name);
        bDelFile->setEnabled(true);
    };
    // Names are compared exactly, so "a.xml" and "A.xml" count as different files. Once
    // askOnDuplicate is false, this branch is skipped and duplicates are added without a question.
    if (state_.askOnDuplicate && fileNames(*lb).contains(name, Qt::CaseSensitive)) {
        if (multFiles_.ask(true)) {
            add();
        }
        state_.askOnDuplicate = !multFiles_.dontAskAgain();
        return;
    }
    add();
}

void TMainForm::bDelFileClick() {
    if (removeSelectedFile(*lb) && lb->count() == 0) {
        bDelFile->setEnabled(false);
    }
}

void TMainForm::RadioGroup1Click() {
    // The count is tested first because listedFile(0) needs an item to exist. A single XML file
    // signed with the defaults preselects the enveloped type.
    if (fileCount() == 1 && isXmlFileName(listedFile(0)) &&
        RadioGroup1->itemIndex() == kSignUsingDefaults) {
        rbEnveloped->setChecked(true);
    }
}

int TMainForm::fileCount() const { return lb->count(); }

// The index must lie between 0 and fileCount() - 1, since item() returns null outside that range.
QString TMainForm::listedFile(int index) const { return lb->item(index)->text(); }

SigTypeButton TMainForm::checkedSigTypeButton() const {
    if (rbDetached->isChecked()) {
        return SigTypeButton::Detached;
    }
    if (rbEnveloped->isChecked()) {
        return SigTypeButton::Enveloped;
    }
    if (rbEnveloping->isChecked()) {
        return SigTypeButton::Enveloping;
    }
    return SigTypeButton::None;
}

SignatureChoice TMainForm::signatureChoice() const {
    return {fileCount(), state_.allXml, RadioGroup1->itemIndex(), checkedSigTypeButton()};
}

int TMainForm::effectiveSigType() const {
    // The namespace is spelled out because the member of the same name hides the free function.
    return notar2::wizard::effectiveSigType(signatureChoice());
}

QString TMainForm::sigTypeName() const { return notar2::wizard::sigTypeName(signatureChoice()); }

Operation TMainForm::summaryOperation() const {
    // Verify is the fallback whenever neither signing button is checked.
    const Action action = RadioButton1->isChecked()   ? Action::SignFiles
                          : RadioButton3->isChecked() ? Action::SignUrl
                                                      : Action::Verify;
    return notar2::wizard::summaryOperation(action, signatureChoice(), rgSave->itemIndex());
}

}  // namespace notar2::wizard
