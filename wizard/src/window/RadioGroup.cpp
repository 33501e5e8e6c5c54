#include "RadioGroup.h"

#include <QRadioButton>

#include <algorithm>

namespace notar2::wizard {
namespace {

constexpr int kFirstItemTop = 22;
constexpr int kItemSpacing = 24;
constexpr int kItemLeft = 14;

}  // namespace

RadioGroup::RadioGroup(const QString& name, const QString& title, const QStringList& items,
                       QWidget* parent)
    : QGroupBox(title, parent) {
    setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        button->setObjectName(name + QStringLiteral("Item%1").arg(i));
        group_.addButton(button, i);
        items_.push_back(button);
    }
    connect(&group_, &QButtonGroup::idClicked, this, [this] { emit clicked(); });
    placeItems();
}

void RadioGroup::placeItems() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        items_[i]->move(kItemLeft, kFirstItemTop + static_cast<int>(i) * kItemSpacing);
        items_[i]->adjustSize();
    }
}

int RadioGroup::itemIndex() const { return group_.checkedId(); }

void RadioGroup::setItemIndex(int index) {
    const int last = static_cast<int>(items_.size()) - 1;
    index = std::clamp(index, -1, last);
    if (index < 0) {
        group_.setExclusive(false);
        for (QRadioButton* button : items_) {
            button->setChecked(false);
        }
        group_.setExclusive(true);
        return;
    }
    items_[static_cast<std::size_t>(index)]->setChecked(true);
}

QString RadioGroup::itemText(int index) const { return item(index)->text(); }

void RadioGroup::setItemText(int index, const QString& text) {
    item(index)->setText(text);
    item(index)->adjustSize();
}

QRadioButton* RadioGroup::item(int index) const {
    return items_.at(static_cast<std::size_t>(index));
}

void checkOnly(std::initializer_list<QRadioButton*> buttons, QRadioButton* which) {
    for (QRadioButton* button : buttons) {
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(button == which);
        button->setAutoExclusive(exclusive);
    }
}

}  // namespace notar2::wizard
