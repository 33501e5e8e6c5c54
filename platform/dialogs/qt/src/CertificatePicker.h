// The certificate picker: a list of certificates, one of which the user chooses to sign with.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QTreeWidget;

namespace notar2::dialogs {

struct CertificateRow {
    QString issuedTo;
    QString issuedBy;
    QString expirationDate;
    QString serialNumber;
};

class CertificatePicker : public QDialog {
    Q_OBJECT

  public:
    // How the picker was closed; exec() returns one of these.
    enum Outcome { Cancelled = 0, Accepted = 1, Closed = 2 };

    // Called with the selected row when OK is pressed; false keeps the picker open.
    using AcceptFn = std::function<bool(int row)>;
    // Called with the selected row when Show Certificate is pressed.
    using ShowCertificateFn = std::function<void(int row)>;

    CertificatePicker(const QList<CertificateRow>& rows, AcceptFn accept,
                      ShowCertificateFn showCertificate, QWidget* parent = nullptr);

    // Escape and the window manager's close button.
    void reject() override;

  private:
    // The index of the selected row, or -1.
    int selectedRow() const;
    void onOk();
    void onShowCertificate();

    QTreeWidget* list_;
    AcceptFn accept_;
    ShowCertificateFn showCertificate_;
};

}  // namespace notar2::dialogs
