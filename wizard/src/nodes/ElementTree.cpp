#include "ElementTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace notar2::wizard {
namespace {

// As deep as the engine reads a document it signs.  Deeper ones are refused before their
// nodes would nest past what the tree and the stack can take.
constexpr std::size_t kMaxElementDepth = 1000;

QString tr(const char* text) { return QCoreApplication::translate("ElementTree", text); }

}  // namespace

ElementTreeLoad readElementTree(const QString& fileName) {
    ElementTreeLoad load;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        load.error = tr("Cannot open '%1': %2").arg(fileName, file.errorString());
        return load;
    }
    QXmlStreamReader reader(&file);
    // The path from the document element down to the element being read.
    std::vector<ElementNode*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (open.size() == kMaxElementDepth) {
                    reader.raiseError(tr("Elements are nested more than %1 levels deep.")
                                          .arg(kMaxElementDepth));
                    break;
                }
                ElementNode node{reader.qualifiedName().toString(), {}};
                if (open.empty()) {
                    load.root = std::move(node);
                    open.push_back(&load.root);
                } else {
                    auto& siblings = open.back()->children;
                    siblings.push_back(std::move(node));
                    open.push_back(&siblings.back());
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                open.pop_back();
                break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader cannot expand itself would have to be fetched.
                reader.raiseError(
                    tr("The entity '%1' is not defined in the document.").arg(reader.name()));
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) {
        load.error = tr("%1 (line %2, column %3) in '%4'")
                         .arg(reader.errorString())
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(fileName);
        return load;
    }
    load.ok = true;
    return load;
}

}  // namespace notar2::wizard
