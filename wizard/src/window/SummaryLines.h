// The lines of the summary page, which repeat what the user chose before the operation runs.
#pragma once

#include <QString>
#include <QStringList>

namespace notar2::wizard {

QStringList signFilesSummary(const QStringList& files, const QString& saveFile,
                             const QString& sigTypeName);
QStringList signUrlSummary(const QString& url, const QString& saveFile);
QStringList verifySummary(const QString& fileToVerify);

}  // namespace notar2::wizard
