/*
 * Classifies paths by a case-sensitive extension test; for an empty list both allXmlFileNames and
 * noXmlFileNames are true.
 */
#include "FileNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace notar2::wizard {

QString fileExtension(const QString& path) {
    // Whichever mark comes last decides: "a.b/c" stops at the slash and has no extension,
    // "a.b/c.tar.gz" gives ".gz".
    const qsizetype last = path.lastIndexOf(QRegularExpression(QStringLiteral("[./]")));
    if (last < 0 || path.at(last) != QLatin1Char('.')) {
        return {};
    }
    return path.mid(last);
}

bool isXmlFileName(const QString& path) { return fileExtension(path) == QLatin1String(".xml"); }

bool allXmlFileNames(const QStringList& paths) {
    return std::all_of(paths.begin(), paths.end(), isXmlFileName);
}

bool noXmlFileNames(const QStringList& paths) {
    return std::none_of(paths.begin(), paths.end(), isXmlFileName);
}

}  // namespace notar2::wizard
