#include "TFCode.h"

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
    courier.setStyleHint(QFont::TypeWriter);
    mCode->setFont(courier);
    mCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    mCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mCode);
}

}  // namespace notar2::wizard
