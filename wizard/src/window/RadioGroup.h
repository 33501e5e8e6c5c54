// A framed group of radio buttons chosen by index, where no item may be chosen at all
// (index -1), as a group restored from settings with an unknown value is.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

#include <initializer_list>
#include <vector>

class QRadioButton;

namespace notar2::wizard {

class RadioGroup : public QGroupBox {
    Q_OBJECT

  public:
    RadioGroup(const QString& name, const QString& title, const QStringList& items,
               QWidget* parent);

    int itemIndex() const;
    // An index past the last item chooses the last, one below 0 chooses none.
    void setItemIndex(int index);

    QString itemText(int index) const;
    void setItemText(int index, const QString& text);

    QRadioButton* item(int index) const;

  signals:
    // The user clicked an item.
    void clicked();

  private:
    void placeItems();

    QButtonGroup group_;
    std::vector<QRadioButton*> items_;
};

// Checks `which` among `buttons` and clears the others; with `which` null none stays
// checked, which auto-exclusive radio buttons would not allow on their own.
void checkOnly(std::initializer_list<QRadioButton*> buttons, QRadioButton* which);

}  // namespace notar2::wizard
