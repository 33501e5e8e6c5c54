/*
 * Lays out status lines in one of two fixed forms, chosen by the number of lines. The constructor
 * does all the work: it picks a form, creates an icon and a text label per row, then adds the
 * buttons. The form tables and the row loop must agree, since the loop indexes the tables by row.
 */
#include "StatusWindow.h"

#include <QLabel>
#include <QPushButton>

#include <utility>

#include "DialogUnits.h"
#include "StateIcons.h"

namespace notar2::dialogs {

namespace {

// Where one form puts its lines.  Icons are placed in pixels, texts in dialog units.
struct Form {
    int lineCount;
    int height;  // units
    int iconTops[4];
    int iconSize;
    int textTops[4];  // units
    int okLeft;       // units
    int okTop;        // units
};

// The fourth entry of iconTops and textTops is left out here and becomes 0; it goes unread because
// the loop stops at lineCount.
constexpr Form kThreeLines{3, 115, {30, 68, 105}, 26, {23, 46, 68}, 111, 94};
constexpr Form kFourLines{4, 132, {26, 60, 97, 130}, 32, {23, 43, 65, 86}, 75, 111};

// Tall enough for two lines of text, and short of the next line.
constexpr int kTextHeight = 19;

QPushButton* addButton(QDialog* window, const QString& text, const char* name, QRect geometry) {
    auto* button = new QPushButton(text, window);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace

StatusWindow::StatusWindow(const QList<StatusLine>& lines, std::function<void()> showCertificate,
                           QWidget* parent)
    : QDialog(parent) {
    // Any count other than 4 selects the three-line form.
    const Form& form = lines.size() == 4 ? kFourLines : kThreeLines;
    setWindowTitle(tr("Status"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(units::size(276, form.height));

    for (int i = 0; i < form.lineCount; ++i) {
        // Rows without a line get empty text and state -1, so with two lines given the third row
        // is a filler and `lines` is not read past its end.
        const StatusLine line = i < lines.size() ? lines[i] : StatusLine{{}, -1};
        const QString number = QString::number(i + 1);

        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("statusIcon") + number);
        icon->setGeometry(30, form.iconTops[i], form.iconSize, form.iconSize);
        icon->setPixmap(stateIcon(line.state, form.iconSize));
        // Which icon is shown, for those who cannot compare pixmaps.
        icon->setProperty("icon", stateIconName(line.state));

        auto* text = new QLabel(line.text, this);
        text->setObjectName(QStringLiteral("statusText") + number);
        // Text starts at pixel 77 (51 * 1.5, rounded), clear of the widest icon, which ends at 30
        // + 32 = 62.
        text->setGeometry(units::rect(51, form.textTops[i], 218, kTextHeight));
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setWordWrap(true);
        // Shows the text literally; by default QLabel would guess whether it is rich text.
        text->setTextFormat(Qt::PlainText);
    }

    QPushButton* ok =
        addButton(this, tr("OK"), "okButton", units::rect(form.okLeft, form.okTop, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    if (form.lineCount == 4) {
        QPushButton* show = addButton(this, tr("Show Certificate"), "showCertificateButton",
                                      units::rect(137, 111, 66, 14));
        // The lambda owns the callback, as the constructor's parameter is gone by the time the
        // button is pressed. The window stays open afterwards.
        connect(show, &QPushButton::clicked, this, [callback = std::move(showCertificate)] {
            if (callback) {
                callback();
            }
        });
    }
}

}  // namespace notar2::dialogs
