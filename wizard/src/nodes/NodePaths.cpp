/*
 * Builds the path text by walking the chosen nodes once and putting each group in front of the
 * text so far.
 */
#include "NodePaths.h"

#include <QCoreApplication>

namespace notar2::wizard {

std::optional<QString> nodePathText(const std::vector<NodePosition>& chosen, bool detached) {
    QString text;
    for (const NodePosition& node : chosen) {
        if (node.empty() && detached) {
            return std::nullopt;
        }
        QString group;
        for (const int position : node) {
            // Choosing {1, 0} and then the top node gives "1;0;X;" first and "X;1;0;X;" in the
            // end; no chosen nodes give an empty text, not nullopt.
            group += QString::number(position) + QLatin1Char(';');
        }
        // Each group goes in front of the ones chosen before it.
        text.prepend(group + QStringLiteral("X;"));
    }
    return text;
}

QString detachedTopNodeMessage() {
    return QCoreApplication::translate(
        "NodePaths",
        "You can't sign root node with detached signature. Either:\n\n"
        "1. Choose any other tag except root tag, or\n"
        "2. Select enveloped or enveloping signature type.\n");
}

}  // namespace notar2::wizard
