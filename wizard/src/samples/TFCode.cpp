/*
 * Shows text in an application-modal dialog filled by one plain-text editor. The constructor sets
 * up the window once and routes the editor's events through eventFilter; after that showSample can
 * be called repeatedly, replacing title and text and blocking in exec until the dialog closes.
 */
#include "TFCode.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "window/WindowPlacement.h"

namespace notar2::wizard {

TFCode::TFCode(QWidget* parent) : QDialog(parent), mCode(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("TFCode"));
    setWindowTitle(tr("Code"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    resize(621, 627);
    centreOnScreen(*this);

    mCode->setObjectName(QStringLiteral("mCode"));
    QFont courier(QStringLiteral("Courier"));
    // If Courier is not installed, the hint steers Qt to another typewriter face, so the samples'
    // aligned columns survive.
    courier.setStyleHint(QFont::TypeWriter);
    mCode->setFont(courier);
    mCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    mCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mCode);

    // The window sees the memo's keys first, for Ctrl+A.
    mCode->installEventFilter(this);
}

void TFCode::showSample(const QString& caption, const QStringList& lines) {
    mCode->clear();
    setWindowTitle(caption);
    mCode->setPlainText(lines.join(QLatin1Char('\n')));
    mCode->moveCursor(QTextCursor::Start);
    exec();
}

bool TFCode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mCode && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The mask only asks that Ctrl is among the modifiers, so Ctrl+Shift+A selects everything
        // too.
        if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier) != 0 &&
            mCode->hasFocus()) {
            mCode->selectAll();
            // Returning true ends the event here; the editor does not see this key press.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace notar2::wizard
