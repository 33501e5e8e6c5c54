#include "SummaryLines.h"

namespace notar2::wizard {
namespace {

QString item(const QString& text) { return QStringLiteral(" - ") + text; }

QStringList withDigest(QStringList lines, const QString& digest) {
    if (!digest.isEmpty()) {
        lines << QStringLiteral("4. Digest algorithm: ") << item(digest);
    }
    return lines;
}

}  // namespace

QStringList signFilesSummary(const QStringList& files, const QString& saveFile,
                             const QString& sigTypeName, const QString& digest) {
    QStringList lines{QStringLiteral("1. File(s) to sign: ")};
    for (const QString& file : files) {
        lines.append(item(file));
    }
    lines << QStringLiteral("2. File to save signature: ") << item(saveFile)
          << QStringLiteral("3. Type of signature: ") << item(sigTypeName);
    return withDigest(lines, digest);
}

QStringList signUrlSummary(const QString& url, const QString& saveFile, const QString& digest) {
    return withDigest({QStringLiteral("1. URL to sign: "), item(url),
                       QStringLiteral("2. File to save signature: "), item(saveFile),
                       QStringLiteral("3. Type of signature: "), item(QStringLiteral("Detached"))},
                      digest);
}

QStringList verifySummary(const QString& fileToVerify) {
    return {QStringLiteral("1. File to verify signature: "), item(fileToVerify)};
}

}  // namespace notar2::wizard
