// The signatures of a verification's validation report on the status page, and the window
// that shows the whole report.
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <utility>

#include "StatusPageLayout.h"
#include "TMainForm.h"
#include "report/ReportDialog.h"
#include "report/SignatureLines.h"

namespace notar2::wizard {

void TMainForm::showSignatures(VerifiedReport report) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(report.json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    report.parsed = document.object();
    report.request.validationTime =
        report.parsed.value(QLatin1String("validationTime")).toString().toStdString();
    const QStringList lines = signatureLines(report.parsed);
    lblStatusSignatures->setText(lines.isEmpty() ? tr("No signature was found.")
                                                 : lines.join(QLatin1Char('\n')));
    lblStatusSignatures->show();
    // A document without signatures has no report worth a window, and no XML report at all.
    if (!lines.isEmpty()) {
        bReport->show();
        report_ = std::move(report);
    }
    fitStatusPage();
}

void TMainForm::clearSignatures() {
    report_.reset();
    lblStatusSignatures->clear();
    lblStatusSignatures->hide();
    bReport->hide();
}

void TMainForm::fitStatusPage() {
    QLayout* grid = StatusRows->layout();
    grid->activate();
    const int needed = grid->hasHeightForWidth() ? grid->totalHeightForWidth(StatusRows->width())
                                                 : grid->totalSizeHint().height();
    const int grow = std::max(0, needed - kStatusRowsHeight);
    StatusRows->resize(StatusRows->width(), kStatusRowsHeight + grow);
    gbStatus->resize(gbStatus->width(), kStatusPanelHeight + grow);
    gbDllSamples->move(gbDllSamples->x(), kStatusPanelTop + kDllSamplesBelow + grow);
    gbComSamples->move(gbComSamples->x(), kStatusPanelTop + kComSamplesBelow + grow);
    QWidget* content = sbStatus->widget();
    content->resize(content->width(), kStatusPageHeight + grow);
}

void TMainForm::bReportClick() {
    if (!report_) {
        return;
    }
    ReportDialog dialog(dialogs_, report_->json, report_->parsed, report_->request, this);
    dialog.exec();
}

}  // namespace notar2::wizard
