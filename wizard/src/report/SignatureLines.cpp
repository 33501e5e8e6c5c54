/*
 * Flattens the nested signatures of a report into text lines. signatureLines starts addLines on
 * the top list; for each signature it adds two lines, composed by verdict, signer and coverage,
 * and then calls itself on the counter-signatures. Missing fields read as empty values, so a
 * report without signatures gives an empty list.
 */
#include "SignatureLines.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace notar2::wizard {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("SignatureLines", text); }

QString verdict(const QJsonObject& signature) {
    const QString indication = signature.value(QLatin1String("indication")).toString();
    const QString sub = signature.value(QLatin1String("subIndication")).toString();
    return sub.isEmpty() ? indication : QStringLiteral("%1 (%2)").arg(indication, sub);
}

QString signer(const QJsonObject& signature) {
    // Tested before signedBy, so a subject is ignored when hmac is true.
    if (signature.value(QLatin1String("hmac")).toBool()) {
        return tr("signed with a password (HMAC)");
    }
    const QString subject = signature.value(QLatin1String("signedBy")).toString();
    return subject.isEmpty() ? tr("signer unknown") : tr("signed by %1").arg(subject);
}

QString coverage(const QJsonObject& signature) {
    QStringList parts;
    for (const QJsonValue& entry : signature.value(QLatin1String("scope")).toArray()) {
        parts << entry.toObject().value(QLatin1String("what")).toString();
    }
    // Entries without a "what" would otherwise leave bare separators in the joined text.
    parts.removeAll(QString());
    return parts.isEmpty() ? tr("nothing that could be found") : parts.join(QLatin1String("; "));
}

void addLines(const QJsonArray& signatures, const QString& prefix, bool counter,
              QStringList& lines) {
    int number = 0;
    for (const QJsonValue& value : signatures) {
        const QJsonObject signature = value.toObject();
        const QString name = prefix + QString::number(++number);
        // One arg call with all four texts fills the places in a single pass, so a "%2" inside a
        // signer's name stays as it is.
        lines << (counter ? tr("Counter-signature %1: %2, %3, %4") : tr("Signature %1: %2, %3, %4"))
                     .arg(name, verdict(signature),
                          signature.value(QLatin1String("level")).toString(), signer(signature));
        lines << tr("Covers: %1").arg(coverage(signature));
        // The prefix grows by a level each time: the second counter-signature of signature 1 is
        // "1.2", and the first one on that is "1.2.1".
        addLines(signature.value(QLatin1String("counterSignatures")).toArray(),
                 name + QLatin1Char('.'), true, lines);
    }
}

}  // namespace

QStringList signatureLines(const QJsonObject& report) {
    QStringList lines;
    addLines(report.value(QLatin1String("signatures")).toArray(), QString(), false, lines);
    return lines;
}

}  // namespace notar2::wizard
