#include "SummaryLines.h"

namespace notar2::wizard {
namespace {

QString item(const QString& text) { return QStringLiteral(" - ") + text; }

}  // namespace

QStringList signFilesSummary(const QStringList& files, const QString& saveFile,
                             const QString& sigTypeName) {
    QStringList lines{QStringLiteral("1. File(s) to sign: ")};
    for (const QString& file : files) {
        lines.append(item(file));
    }
    lines << QStringLiteral("2. File to save signature: ") << item(saveFile)
          << QStringLiteral("3. Type of signature: ") << item(sigTypeName);
    return lines;
}

QStringList signUrlSummary(const QString& url, const QString& saveFile) {
    return {QStringLiteral("1. URL to sign: "),
            item(url),
            QStringLiteral("2. File to save signature: "),
            item(saveFile),
            QStringLiteral("3. Type of signature: "),
            item(QStringLiteral("Detached"))};
}

QStringList verifySummary(const QString& fileToVerify) {
    return {QStringLiteral("1. File to verify signature: "), item(fileToVerify)};
}

}  // namespace notar2::wizard
