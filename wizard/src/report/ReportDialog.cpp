/*
 * Shows a validation report as a tree and saves it on request. The constructor fills the tree from
 * the parsed report, while json_ keeps the text for saving. A click on Save runs bSaveReportClick,
 * which asks for a path, and saveTo, which either writes json_ or first gets XML through
 * fetchXmlReport. That fetch runs on a second thread under a nested event loop, so events still
 * reach this window while it waits.
 */
#include "ReportDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <future>
#include <utility>

#include "ReportTree.h"
#include "engine/SignedOutput.h"
#include "ui/UserDialogs.h"
#include "window/WindowPlacement.h"

namespace notar2::wizard {
namespace {

// Both formats in one chooser; the name's ending picks the format.
const FileDialogRequest kSaveReportDialog{QStringLiteral("XML Files (*.xml);;JSON Files (*.json)"),
                                          QStringLiteral("xml"), false, false};

// Shows the busy cursor while the engine validates again.
class BusyCursor {
  public:
    // Qt stacks override cursors, so each setOverrideCursor needs its own restoreOverrideCursor;
    // copying is deleted because a copy would restore once too often.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// `dialogs` is kept by reference and has to outlive this window. `report` is used only here, to
// fill the tree.
ReportDialog::ReportDialog(UserDialogs& dialogs, std::string json, const QJsonObject& report,
                           ReportRequest request, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      json_(std::move(json)),
      request_(std::move(request)),
      tvReport(new QTreeWidget(this)),
      bSaveReport(new QPushButton(tr("Save..."), this)),
      bCloseReport(new QPushButton(tr("Close"), this)) {
    setObjectName(QStringLiteral("TFReport"));
    setWindowTitle(tr("Validation report"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    resize(621, 627);
    centreOnScreen(*this);

    tvReport->setObjectName(QStringLiteral("tvReport"));
    tvReport->setColumnCount(2);
    tvReport->setHeaderLabels({tr("Item"), tr("Value")});
    fillReportTree(*tvReport, report);
    tvReport->header()->resizeSection(0, 220);
    bSaveReport->setObjectName(QStringLiteral("bSaveReport"));
    bCloseReport->setObjectName(QStringLiteral("bCloseReport"));
    bCloseReport->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bSaveReport);
    buttons->addWidget(bCloseReport);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvReport);
    layout->addLayout(buttons);

    connect(bSaveReport, &QPushButton::clicked, this, &ReportDialog::bSaveReportClick);
    connect(bCloseReport, &QPushButton::clicked, this, &QDialog::accept);
}

void ReportDialog::bSaveReportClick() {
    const QString path = dialogs_.saveFile(this, kSaveReportDialog);
    if (!path.isEmpty()) {
        saveTo(path);
    }
}

FetchedReport ReportDialog::fetchXmlReport() {
    const BusyCursor busy;
    // The nested loop still delivers clicks, so an enabled button could start a second fetch
    // inside this one.
    bSaveReport->setEnabled(false);
    // The engine validates on a thread of its own, as the operations do, so that the windows
    // are drawn meanwhile; the result crosses in the future, the loop only wakes.
    QEventLoop loop;
    // The task uses `loop` by reference. `pending` is declared after it and so destroyed first,
    // and the destructor of a future from std::async waits for the task, which keeps `loop` alive
    // long enough. The request is copied into the task.
    std::future<FetchedReport> pending =
        std::async(std::launch::async, [request = request_, &loop] {
            FetchedReport report = fetchReport(request, "xml");
            // Queued, the quit is delivered on the loop's own thread. If the task ends before
            // exec() starts, the event waits for the loop; a direct quit at that point would be
            // lost and exec() would not return.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            return report;
        });
    loop.exec();
    bSaveReport->setEnabled(true);
    return pending.get();
}

void ReportDialog::saveTo(const QString& path) {
    std::string text = json_;
    // "a.JSON" is saved as JSON too, while a name without an ending takes the XML route.
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        FetchedReport xml = fetchXmlReport();
        // An empty text is the sign of failure here; nothing is written, and the busy cursor is
        // already gone when the message appears.
        if (xml.text.empty()) {
            dialogs_.showMessage(
                this, tr("Can't get the XML report. %1").arg(QString::fromStdString(xml.error)));
            return;
        }
        text = std::move(xml.text);
    }
    const std::string error = writeSignedDocument(path.toStdString(), text.c_str());
    if (!error.empty()) {
        dialogs_.showMessage(
            this, tr("Can't save the report to '%1': %2").arg(path, QString::fromStdString(error)));
    }
}

}  // namespace notar2::wizard
