// How the wizard tells an XML document by its name.
#pragma once

#include <QString>
#include <QStringList>

namespace notar2::wizard {

// The text from the last "." of the name on, or empty when the name part has no ".".
QString fileExtension(const QString& path);

// The extension is exactly ".xml": the engine takes the same view, so a name ending in
// ".XML" is signed as an ordinary file.
bool isXmlFileName(const QString& path);

bool allXmlFileNames(const QStringList& paths);
bool noXmlFileNames(const QStringList& paths);

}  // namespace notar2::wizard
