#include "TPie.h"

#include <QPainter>

namespace notar2::wizard {

TPie::TPie(QWidget* parent) : QWidget(parent) {}

void TPie::setStartAngle(int degrees) {
    if (degrees != startAngle_) {
        startAngle_ = degrees;
        update();
    }
}

void TPie::setEndAngle(int degrees) {
    if (degrees != endAngle_) {
        endAngle_ = degrees;
        update();
    }
}

void TPie::setBrushColor(const QColor& color) {
    brush_ = color;
    update();
}

void TPie::setPenColor(const QColor& color) {
    pen_ = color;
    update();
}

int TPie::sweep() const {
    const int degrees = ((endAngle_ - startAngle_) % 360 + 360) % 360;
    return degrees == 0 ? 360 : degrees;
}

void TPie::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pen_, 1));
    painter.setBrush(brush_);
    // The outline is drawn on the pixel edge, inside the widget.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Qt counts in sixteenths of a degree, counter-clockwise like the pie.
    painter.drawPie(disc, startAngle_ * 16, sweep() * 16);
}

}  // namespace notar2::wizard
