// A validation report (the engine's JSON) as the items of a two-column tree: each field by its
// name with its value, each signature, scope entry, certificate, time-stamp and message as a
// numbered item with its fields below it, counter-signatures inside the signature they sign.
#pragma once

#include <QJsonObject>

class QTreeWidget;

namespace notar2::wizard {

// Replaces the tree's items with the report's; the signatures are shown opened.
void fillReportTree(QTreeWidget& tree, const QJsonObject& report);

}  // namespace notar2::wizard
