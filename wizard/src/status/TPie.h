// A pie graphic: the sector between a start and an end angle, filled and outlined.  Angles are
// degrees counted counter-clockwise from the positive x axis; the sector runs
// counter-clockwise from the start angle's radius to the end angle's, and is the whole disc
// when the two radii coincide.
#pragma once

#include <QColor>
#include <QWidget>

namespace notar2::wizard {

class TPie : public QWidget {
    Q_OBJECT

  public:
    explicit TPie(QWidget* parent = nullptr);

    int startAngle() const { return startAngle_; }
    void setStartAngle(int degrees);
    int endAngle() const { return endAngle_; }
    void setEndAngle(int degrees);

    void setBrushColor(const QColor& color);
    void setPenColor(const QColor& color);

    // The sector's extent in degrees, 1 to 360.
    int sweep() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int startAngle_ = 0;
    int endAngle_ = 90;
    QColor brush_ = Qt::white;
    QColor pen_ = Qt::black;
};

}  // namespace notar2::wizard
