/*
 * Turns a screenshot program's command line into an output folder and writes grabbed widgets
 * there, with failures reported on standard error.
 */
#include "Pictures.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace notar2::test {

std::optional<QDir> pictureFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argc > 0 ? argv[0] : "screenshot");
        return std::nullopt;
    }
    return QDir(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
}

bool savePicture(QWidget& widget, const QDir& folder, const QString& name) {
    // Handles pending layout and other queued events first, so the grab doesn't show a stale
    // state.
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    // With no format passed, save() takes it from the suffix of the name.
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace notar2::test
