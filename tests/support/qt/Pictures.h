// Pictures of real windows for docs/, saved by the screenshot programs under an X server.
#pragma once

#include <QDir>
#include <QString>

#include <optional>

class QWidget;

namespace notar2::test {

// The folder named by the program's one argument, made absolute.  Nothing, after printing the
// usage, when the arguments are not just that.
std::optional<QDir> pictureFolder(int argc, char** argv);

// Saves what `widget` shows now as `name` in `folder`; says why on standard error when it
// cannot.
bool savePicture(QWidget& widget, const QDir& folder, const QString& name);

}  // namespace notar2::test
