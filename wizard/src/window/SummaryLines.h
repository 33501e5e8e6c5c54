// The lines of the summary page, which repeat what the user chose before the operation runs.
#pragma once

#include <QString>
#include <QStringList>

namespace notar2::wizard {

// `digest` names a digest other than SHA-1, which a line of its own then shows; empty for SHA-1.
QStringList signFilesSummary(const QStringList& files, const QString& saveFile,
                             const QString& sigTypeName, const QString& digest = QString());
QStringList signUrlSummary(const QString& url, const QString& saveFile,
                           const QString& digest = QString());
QStringList verifySummary(const QString& fileToVerify);

}  // namespace notar2::wizard
