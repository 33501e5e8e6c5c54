// The list of files to sign: a single-selection list box whose first entry is the one
// selected after every change, so that "Remove File" always has something to remove.
#pragma once

#include <QString>
#include <QStringList>

class QListWidget;

namespace notar2::wizard {

// Makes `list` a list of full file names that scrolls sideways over long paths.
void setUpFileList(QListWidget& list);

// Appends `path` and selects the first entry (not the new one).
void appendFile(QListWidget& list, const QString& path);

// Removes the selected entry and selects the first one left.  False when nothing was
// selected, so nothing was removed.
bool removeSelectedFile(QListWidget& list);

// Selects the first entry, when there is one.
void selectFirstFile(QListWidget& list);

QStringList fileNames(const QListWidget& list);

}  // namespace notar2::wizard
