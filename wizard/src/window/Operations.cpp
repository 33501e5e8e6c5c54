// The engine call of the summary page: the request each operation sends, the worker that
// makes the call, the progress page while it runs and the status page it ends on.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <notar2/ResultTexts.h>
#include <notar2/XadesFacts.h>

#include "RadioGroup.h"
#include "TMainForm.h"
#include "engine/DigestAlgorithms.h"
#include "engine/ProgressThread.h"
#include "engine/SignatureSchemes.h"
#include "engine/XadesProfiles.h"
#include "files/FileList.h"
#include "status/ProgressText.h"
#include "status/StatusDisplay.h"
#include "status/TPie.h"
#include "ui/UserDialogs.h"

namespace notar2::wizard {
namespace {

// The pie starts one degree short of its end angle and grows three degrees a tick.
constexpr int kPieStartAngle = 89;
constexpr int kPieStep = 3;
constexpr int kPieLastAngle = -269;

// A worker's message on its way to the window that shows it.  It crosses in an atomic, not
// inside Qt's queued call: Qt orders that call by locks of its own, which ThreadSanitizer
// cannot see as Qt is not built with it.  The atomic states the same order in our code.
struct WorkerMessage {
    TMainForm* form;
    const std::string* text;
};
std::atomic<const WorkerMessage*> crossingMessage{nullptr};
// Workers of several windows send their messages one at a time.
std::mutex crossingMessageTurn;

}  // namespace

void TMainForm::startOperation(Operation operation) {
    switch (operation) {
        case Operation::XmlDocument:
            signXmlDocument();
            break;
        case Operation::SingleFile:
            signSingleFile();
            break;
        case Operation::SeveralFiles:
            signSeveralFiles();
            break;
        case Operation::Url:
            signUrl();
            break;
        case Operation::Verification:
            verifySignature();
            break;
    }
}

void TMainForm::startProgress(bool signing) {
    Pie1->setStartAngle(kPieStartAngle);
    lblProgress->setText(signing ? tr("Signing in process... Please wait...")
                                 : tr("Verification in process... Please wait..."));
    lblProgressAmount->clear();
    lblProgressPhase->clear();
    // The caption band keeps "Finish" while the operation runs; its button cancels it.
    pc->setCurrentWidget(TabSheet12);
    bNext->setText(tr("Cancel"));
    Timer1->start();
    // Painted before the worker starts.
    QCoreApplication::processEvents();
}

int TMainForm::requestSigType(Operation operation) const {
    const bool defaults = RadioGroup1->itemIndex() == kSignUsingDefaults;
    switch (operation) {
        case Operation::XmlDocument:
            if (defaults) {
                return SIG_TYPE_ENVELOPED;
            }
            return rbEnveloped->isChecked()    ? SIG_TYPE_ENVELOPED
                   : rbEnveloping->isChecked() ? SIG_TYPE_ENVELOPING
                                               : SIG_TYPE_DETACHED;
        case Operation::SingleFile:
            return !defaults && rbEnveloping->isChecked() ? SIG_TYPE_ENVELOPING : SIG_TYPE_DETACHED;
        case Operation::SeveralFiles:
            if (defaults) {
                return state_.allXml ? SIG_TYPE_ENVELOPING : SIG_TYPE_DETACHED;
            }
            return rbEnveloping->isChecked() ? SIG_TYPE_ENVELOPING : SIG_TYPE_DETACHED;
        case Operation::Url:
        case Operation::Verification:
            break;
    }
    return SIG_TYPE_DETACHED;
}

QString TMainForm::requestDigest() const {
    return QString::fromLatin1(optionDigest(cbDigest->currentIndex()));
}

QString TMainForm::requestScheme() const {
    return QString::fromLatin1(optionScheme(cbScheme->currentIndex()));
}

QString TMainForm::requestProfile() const {
    return QString::fromLatin1(optionProfile(cbXades->currentIndex()));
}

void TMainForm::signXmlDocument() {
    startProgress(true);
    const int sigType = requestSigType(Operation::XmlDocument);
    state_.lastOperation = static_cast<int>(Operation::XmlDocument);
    state_.lastFileNames = listedFile(0);
    state_.lastNodePaths = state_.nodePaths + QLatin1Char('@');
    state_.lastSigType = sigType;
    startWorker(kKindXmlDocument, true);
    worker_->requestFileNames = listedFile(0).toStdString();
    worker_->requestNodePaths = state_.nodePaths.toStdString();
    worker_->requestSigType = sigType;
    worker_->start();
}

void TMainForm::signSingleFile() {
    startProgress(true);
    const int sigType = requestSigType(Operation::SingleFile);
    state_.lastOperation = static_cast<int>(Operation::SingleFile);
    state_.lastFileNames = listedFile(0);
    state_.lastNodePaths.clear();
    state_.lastSigType = sigType;
    startWorker(kKindSingleFile, true);
    worker_->requestFileNames = listedFile(0).toStdString();
    worker_->requestSigType = sigType;
    worker_->start();
}

void TMainForm::signSeveralFiles() {
    startProgress(true);
    const int sigType = requestSigType(Operation::SeveralFiles);
    const QString names = fileNames(*lb).join(QLatin1Char(';'));
    state_.lastOperation = static_cast<int>(Operation::SeveralFiles);
    state_.lastFileNames = names;
    state_.lastNodePaths = state_.noXml ? QString() : state_.multiNodePaths;
    state_.lastSigType = sigType;
    startWorker(kKindSeveralFiles, true);
    worker_->requestFileNames = names.toStdString();
    worker_->requestNodePaths = state_.multiNodePaths.toStdString();
    worker_->requestSigType = sigType;
    worker_->start();
}

void TMainForm::signUrl() {
    startProgress(true);
    state_.lastOperation = static_cast<int>(Operation::Url);
    state_.lastFileNames = edURL->text();
    state_.lastNodePaths.clear();
    state_.lastSigType = SIG_TYPE_DETACHED;
    startWorker(kKindUrl, true);
    worker_->requestFileNames = edURL->text().toStdString();
    worker_->start();
}

void TMainForm::verifySignature() {
    startProgress(false);
    state_.lastOperation = static_cast<int>(Operation::Verification);
    // The samples keep the file, paths and type of the last signing.
    startWorker(kKindVerification, false);
    worker_->requestFileNames = edValidateFile->text().toStdString();
    worker_->start();
}

// Creates the worker with what every operation gives it; the caller adds the rest and starts
// it.
void TMainForm::startWorker(int kind, bool signing) {
    // The worker's messages are shown on this thread, over the window, while it waits.
    worker_ = std::make_unique<ProgressThread>(
        files_.engineFile.toStdString(), [this](const std::string& text) {
            const std::lock_guard<std::mutex> turn(crossingMessageTurn);
            const WorkerMessage message{this, &text};
            crossingMessage.store(&message, std::memory_order_release);
            QMetaObject::invokeMethod(
                this,
                [] {
                    if (const auto* m = crossingMessage.load(std::memory_order_acquire)) {
                        m->form->dialogs_.showMessage(m->form, QString::fromStdString(*m->text));
                    }
                    crossingMessage.store(nullptr, std::memory_order_release);
                },
                Qt::BlockingQueuedConnection);
            crossingMessage.exchange(nullptr, std::memory_order_acquire);
        });
    worker_->kind = kind;
    worker_->requestCheckCRL = cbCheckCRL->isChecked();
    if (signing) {
        worker_->outputFile = edSaveFile->text().toStdString();
        worker_->requestPassword = state_.password.toStdString();
        state_.lastDigest = requestDigest();
        worker_->requestDigest = state_.lastDigest.toStdString();
        worker_->requestProfile = requestProfile().toStdString();
        worker_->requestScheme = requestScheme().toStdString();
        // Only B-T asks the authority; another level signs without the address.
        if (cbXades->currentIndex() == kXadesTimestamped) {
            worker_->requestTimestampUrl = edTsaUrl->text().trimmed().toStdString();
        }
    }
}

void TMainForm::askToCancel() {
    if (!worker_ || worker_->cancelRequested()) {
        return;
    }
    const bool yes = dialogs_.askYesNo(this, worker_->signing()
                                                 ? tr("Cancel the signing? Nothing will be saved.")
                                                 : tr("Cancel the verification?"));
    // The operation may have ended while the question was open.
    if (yes && worker_) {
        worker_->cancel();
        lblProgress->setText(tr("Cancelling... Please wait..."));
    }
}

void TMainForm::showProgress() {
    const OperationProgress now = worker_->progress();
    const ProgressText text = progressText(now.done, now.total, now.phase);
    lblProgressAmount->setText(text.amount);
    lblProgressPhase->setText(text.phase);
}

void TMainForm::Timer1Timer() {
    if (worker_) {
        showProgress();
    }
    if (worker_ && !worker_->running.load(std::memory_order_acquire)) {
        const bool signing = worker_->signing();
        const int code = worker_->result.error;
        VerifiedReport report{worker_->report(),
                              {},
                              {files_.engineFile.toStdString(),
                               worker_->requestFileNames,
                               worker_->requestCheckCRL,
                               {}}};
        if (signing && code == 1 && !worker_->saveError().empty()) {
            // Signed but not saved: the user has no signature, so this is no success.
            applyStatus(unsavedDisplay(QString::fromStdString(worker_->outputFile),
                                       QString::fromStdString(worker_->saveError())));
        } else {
            showStatus(signing, code == 1, code);
        }
        finishOperation();
        // Read once the worker has unloaded the engine, which uses the same XML library.
        if (!signing) {
            showXadesFacts(code);
            showSignatures(std::move(report));
        }
        Timer1->stop();
    }
    Pie1->repaint();
    const int angle = Pie1->startAngle();
    Pie1->setStartAngle(angle < kPieLastAngle ? kPieStartAngle : angle - kPieStep);
}

void TMainForm::finishOperation() {
    showStatusPage();
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
    Timer1->stop();
}

void TMainForm::showStatus(bool signing, bool success, int code) {
    applyStatus(statusDisplay(signing, success, code));
}

void TMainForm::applyStatus(const StatusDisplay& display) {
    lblStatus->setText(display.status);
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::WindowText, display.colour);
    lblStatus->setPalette(palette);
    lblStatusErrCode->setText(display.code);
    lblStatusErrDesc->setText(display.description);
    lblStatusErrMsg->clear();
    lblStatusXades->clear();
    lblStatusXades->hide();
    clearSignatures();
    fitStatusPage();
}

void TMainForm::showXadesFacts(int code) {
    // Facts of a signature whose value verified; a broken one's properties say nothing.
    const bool checked = code == 1 || isCertificateCheckCode(code) || (code <= -60 && code >= -63);
    const std::optional<XadesFacts> facts =
        checked ? readXadesFacts(edValidateFile->text().toStdString()) : std::nullopt;
    if (!facts) {
        return;
    }
    QStringList lines;
    lines << tr("%1, signing time %2")
                 .arg(QString::fromStdString(facts->profileName()),
                      facts->signingTime.empty() ? tr("not stated")
                                                 : QString::fromStdString(facts->signingTime));
    if (facts->timestamp) {
        const TimestampFacts& stamp = *facts->timestamp;
        lines << (stamp.readable ? tr("Time-stamp %1 from %2")
                                       .arg(QString::fromStdString(stamp.time),
                                            QString::fromStdString(stamp.authority))
                                 : tr("Time-stamp: cannot be read"));
    }
    lblStatusXades->setText(lines.join(QLatin1Char('\n')));
    lblStatusXades->show();
    fitStatusPage();
}

// Lets a running operation end before the window goes: the engine may be writing the
// destination, and may be showing a dialog over this window that the user still answers.
void TMainForm::waitForWorker() {
    while (worker_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace notar2::wizard
