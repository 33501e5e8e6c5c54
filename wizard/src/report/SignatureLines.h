// The status page's lines for the signatures of a validation report (the engine's JSON):
// per signature its indication, level and signer, then what it covers; counter-signatures
// follow the signature they sign.
#pragma once

#include <QJsonObject>
#include <QStringList>

namespace notar2::wizard {

QStringList signatureLines(const QJsonObject& report);

}  // namespace notar2::wizard
