// A label that reads as a web link: blue, underlined, with a hand cursor, and clickable.
#pragma once

#include <QLabel>

namespace notar2::wizard {

class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, QWidget* parent);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace notar2::wizard
