/*
 * Keeps a list widget of paths whose item texts are the only store. Appending and removing both
 * finish in selectFirstFile, and fileNames reads the paths back in row order.
 */
#include "FileList.h"

#include <QFontMetrics>
#include <QListWidget>

#include <algorithm>

namespace notar2::wizard {
namespace {

constexpr int kItemHeight = 13;
// The list scrolls sideways over at least this many pixels, and further for longer paths.
constexpr int kScrollWidth = 999;

}  // namespace

void setUpFileList(QListWidget& list) {
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void appendFile(QListWidget& list, const QString& path) {
    auto* item = new QListWidgetItem(path, &list);
    // The 8 pixels are added to the measured text: a path 1200 pixels wide gets an item of 1208,
    // one of 300 gets 999.
    const int textWidth = list.fontMetrics().horizontalAdvance(path) + 8;
    item->setSizeHint(QSize(std::max(kScrollWidth, textWidth), kItemHeight));
    selectFirstFile(list);
}

bool removeSelectedFile(QListWidget& list) {
    const QList<QListWidgetItem*> selected = list.selectedItems();
    if (selected.isEmpty()) {
        return false;
    }
    // takeItem gives up the list's ownership, so the delete frees the entry; the pointer in
    // `selected` dangles from here on.
    delete list.takeItem(list.row(selected.constFirst()));
    selectFirstFile(list);
    return true;
}

void selectFirstFile(QListWidget& list) {
    if (list.count() > 0) {
        list.setCurrentRow(0);
    }
}

QStringList fileNames(const QListWidget& list) {
    QStringList names;
    names.reserve(list.count());
    for (int row = 0; row < list.count(); ++row) {
        names.append(list.item(row)->text());
    }
    return names;
}

}  // namespace notar2::wizard
