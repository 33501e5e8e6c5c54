/*
 * Builds a fixed-size modal window that shows certificates as a flat four-column list and reports
 * the user's choice through callbacks and the dialog's result code. The constructor fills the list
 * once and wires the buttons; both row-based handlers ask the list for the current selection
 * instead of storing it. Control leaves through done(), with a different code for each way of
 * closing.
 */
#include "CertificatePicker.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <utility>

#include "DialogUnits.h"

namespace notar2::dialogs {

CertificatePicker::CertificatePicker(const QList<CertificateRow>& rows, AcceptFn accept,
                                     ShowCertificateFn showCertificate, QWidget* parent)
    : QDialog(parent),
      list_(new QTreeWidget(this)),
      accept_(std::move(accept)),
      showCertificate_(std::move(showCertificate)) {
    setWindowTitle(tr("Select Certificate"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    // In pixels this is 414 by 322: 276 * 1.5 = 414, and 198 * 1.625 = 321.75, which is rounded.
    setFixedSize(units::size(276, 198));

    auto* prompt = new QLabel(tr("Choose certificate to sign with"), this);
    prompt->setGeometry(units::rect(7, 7, 262, 10));

    list_->setObjectName(QStringLiteral("certificateList"));
    list_->setGeometry(units::rect(7, 20, 262, 150));
    list_->setHeaderLabels(
        {tr("Issued to"), tr("Issued by"), tr("Expiration Date"), tr("Serial No")});
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    // These widths are pixels, not dialog units. They add up to 380, inside the list's 393 pixels
    // (262 * 1.5).
    const int columnWidths[] = {100, 100, 100, 80};
    for (int column = 0; column < 4; ++column) {
        list_->setColumnWidth(column, columnWidths[column]);
    }
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The chosen row stays marked as such while the buttons have the focus.
    QPalette palette = list_->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list_->setPalette(palette);

    // The row index is the item's position: the list is never sorted.
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const CertificateRow& row : rows) {
        items.append(new QTreeWidgetItem(
            QStringList{row.issuedTo, row.issuedBy, row.expirationDate, row.serialNumber}));
    }
    // The tree takes ownership of the items, and their order is that of `rows`, so a position in
    // the tree is also an index into the caller's data.
    list_->addTopLevelItems(items);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(units::rect(89, 177, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CertificatePicker::onOk);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(units::rect(145, 177, 50, 14));
    // Calls done() directly, because going through reject() would report Closed instead of
    // Cancelled.
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancelled); });

    auto* show = new QPushButton(tr("Show Certificate"), this);
    show->setObjectName(QStringLiteral("showCertificateButton"));
    show->setGeometry(units::rect(203, 177, 66, 14));
    connect(show, &QPushButton::clicked, this, &CertificatePicker::onShowCertificate);
}

// QDialog's own reject() would end with 0, the same value as Cancelled; the override keeps the two
// outcomes apart.
void CertificatePicker::reject() { done(Closed); }

int CertificatePicker::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

// Without a selection the press does nothing. Otherwise accept_ decides whether the window closes,
// and an empty accept_ counts as consent.
void CertificatePicker::onOk() {
    const int row = selectedRow();
    if (row < 0) {
        return;
    }
    if (!accept_ || accept_(row)) {
        done(Accepted);
    }
}

// Leaves the picker open, so the callback runs inside the picker's own event loop and may be
// called many times before the user decides.
void CertificatePicker::onShowCertificate() {
    const int row = selectedRow();
    if (row >= 0 && showCertificate_) {
        showCertificate_(row);
    }
}

}  // namespace notar2::dialogs
