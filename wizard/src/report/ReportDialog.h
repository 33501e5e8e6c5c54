// The window of a verification's validation report: the report as a tree, and a button that
// saves it as XML (fetched from the engine by a second validation) or as the JSON it shows.
#pragma once

#include <QDialog>
#include <QJsonObject>

#include <string>

#include "engine/ReportRequest.h"

class QPushButton;
class QTreeWidget;

namespace notar2::wizard {

class UserDialogs;

class ReportDialog : public QDialog {
    Q_OBJECT

  public:
    // `json` is the engine's report as it came, `report` the same parsed; `request` says how
    // to validate again for the XML report.
    ReportDialog(UserDialogs& dialogs, std::string json, const QJsonObject& report,
                 ReportRequest request, QWidget* parent = nullptr);

  private:
    void bSaveReportClick();
    // The XML report from a second validation, while the window goes on being drawn.
    FetchedReport fetchXmlReport();
    // Writes the report to `path` in the format its name ends in: JSON for ".json", XML for
    // any other.  Says what went wrong in a message.
    void saveTo(const QString& path);

    UserDialogs& dialogs_;
    const std::string json_;
    const ReportRequest request_;
    QTreeWidget* tvReport;
    QPushButton* bSaveReport;
    QPushButton* bCloseReport;
};

}  // namespace notar2::wizard
