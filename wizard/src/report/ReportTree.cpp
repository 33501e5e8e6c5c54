/*
 * Turns a report's JSON into tree items by recursion on the kind of value. fillReportTree clears
 * the tree, then addFields sorts an object's keys and hands each value to addValue, which sends
 * arrays to addList, objects back to addFields and the rest to plain items. A null parent stands
 * for the top level throughout. openSignatures runs last, because it walks the finished items and
 * knows the lists by the name in column 0.
 */
#include "ReportTree.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

namespace notar2::wizard {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("ReportTree", text); }

// What one element of each list is called, and the field that names it on its own line.
struct ListNames {
    const char* list;
    const char* element;
    const char* headline;
};
// openSignatures refers to the first two entries by index, so signatures and counter-signatures
// have to stay at 0 and 1. The element names are only marked for translation here; addList looks
// the translation up when it builds a label.
constexpr ListNames kLists[] = {
    {"signatures", QT_TRANSLATE_NOOP("ReportTree", "Signature"), "indication"},
    {"counterSignatures", QT_TRANSLATE_NOOP("ReportTree", "Counter-signature"), "indication"},
    {"scope", QT_TRANSLATE_NOOP("ReportTree", "Covers"), "what"},
    {"certificateChain", QT_TRANSLATE_NOOP("ReportTree", "Certificate"), "subject"},
    {"timestamps", QT_TRANSLATE_NOOP("ReportTree", "Time-stamp"), "time"},
};

// Returns a pointer into kLists, which callers may compare by address, or null for a list without
// an entry.
const ListNames* namesOf(const QString& list) {
    for (const ListNames& names : kLists) {
        if (list == QLatin1String(names.list)) {
            return &names;
        }
    }
    return nullptr;
}

QString scalarText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return tr("none");
        case QJsonValue::Bool:
            return value.toBool() ? tr("yes") : tr("no");
        case QJsonValue::Double:
            // 17 significant digits are enough to tell any two doubles apart. Whole numbers such
            // as 20480 come out plain, but 0.1 shows as 0.10000000000000001.
            return QString::number(value.toDouble(), 'g', 17);
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array:
        case QJsonValue::Object:
            break;
    }
    return {};
}

QTreeWidgetItem* addItem(QTreeWidgetItem* parent, QTreeWidget& tree, const QString& name,
                         const QString& value) {
    // The constructor attaches the item to its parent or to the tree, which then owns it, so the
    // returned pointer is only borrowed.
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setText(0, name);
    item->setText(1, value);
    return item;
}

// Declared ahead because addFields and addList call it, and it calls them in turn.
void addValue(QTreeWidgetItem* parent, QTreeWidget& tree, const QString& name,
              const QJsonValue& value);

// The fields in the order the engine writes them, which QJsonObject does not keep; a field
// it does not list comes after these.
constexpr const char* kFieldOrder[] = {
    "validationTime",
    "policy",
    "signatures",
    "summary",
    "id",
    "indication",
    "subIndication",
    "level",
    "hmac",
    "signedBy",
    "signingTime",
    "bestSignatureTime",
    "signatureIntact",
    "referencesIntact",
    "scope",
    "certificateChain",
    "timestamps",
    "counterSignatures",
    "messages",
    "type",
    "what",
    "referenceId",
    "mimeType",
    "size",
    "flags",
    "subject",
    "issuer",
    "serialNumber",
    "notBefore",
    "notAfter",
    "trustAnchor",
    "revocation",
    "time",
    "authority",
};

// The position in kFieldOrder: "validationTime" gives 0 and "policy" 1, while an unlisted key
// gives the size of the table and so sorts behind the listed ones.
int rank(const QString& key) {
    const int known = static_cast<int>(std::size(kFieldOrder));
    for (int i = 0; i < known; ++i) {
        if (key == QLatin1String(kFieldOrder[i])) {
            return i;
        }
    }
    return known;
}

void addFields(QTreeWidgetItem* parent, QTreeWidget& tree, const QJsonObject& object) {
    QStringList keys = object.keys();
    // Unlisted keys share one rank. QJsonObject::keys returns them sorted, and the stable sort
    // keeps them in that order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return rank(a) < rank(b); });
    for (const QString& key : keys) {
        addValue(parent, tree, key, object.value(key));
    }
}

void addList(QTreeWidgetItem* parent, QTreeWidget& tree, const QString& name,
             const QJsonArray& list) {
    const ListNames* names = namesOf(name);
    // The value column of a list shows how many elements it has, so an empty list appears as its
    // name and 0.
    QTreeWidgetItem* item = addItem(parent, tree, name, QString::number(list.size()));
    int number = 0;
    for (const QJsonValue& element : list) {
        // Messages are counted as well: an object that follows two of them is number 3.
        ++number;
        // An element that is no object becomes an empty one here, which fails the message test and
        // falls through to the last branch.
        const QJsonObject object = element.toObject();
        // A message is its level and its text.
        if (object.size() == 2 && object.contains(QLatin1String("level")) &&
            object.contains(QLatin1String("text"))) {
            addItem(item, tree, object.value(QLatin1String("level")).toString(),
                    object.value(QLatin1String("text")).toString());
        } else if (element.isObject()) {
            const QString label =
                names != nullptr
                    ? QStringLiteral("%1 %2")
                          .arg(QCoreApplication::translate("ReportTree", names->element))
                          .arg(number)
                    : QString::number(number);
            // A headline field that is absent reads as Undefined and shows as "none". One that is
            // present appears again among the fields below.
            const QString headline = names != nullptr
                                         ? scalarText(object.value(QLatin1String(names->headline)))
                                         : QString();
            addFields(addItem(item, tree, label, headline), tree, object);
        } else {
            addValue(item, tree, QString::number(number), element);
        }
    }
}

void addValue(QTreeWidgetItem* parent, QTreeWidget& tree, const QString& name,
              const QJsonValue& value) {
    if (value.isArray()) {
        addList(parent, tree, name, value.toArray());
    } else if (value.isObject()) {
        addFields(addItem(parent, tree, name, QString()), tree, value.toObject());
    } else if (value.isString() && value.toString().contains(QLatin1Char('\n'))) {
        // A text of several lines, the summary, has a line to an item.
        QTreeWidgetItem* item = addItem(parent, tree, name, QString());
        // Blank lines are dropped, but a line that is kept retains its indentation, since only the
        // test uses the trimmed text.
        for (const QString& line : value.toString().split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) {
                addItem(item, tree, QString(), line);
            }
        }
    } else {
        addItem(parent, tree, name, scalarText(value));
    }
}

// Opens every signature and the lists that hold them, down to the counter-signatures.
void openSignatures(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        // Compares the untranslated field name in column 0. Element labels such as "Signature 1"
        // do not match, so the recursion starts from each element to reach the counter-signatures
        // nested under it.
        if (namesOf(child->text(0)) == &kLists[0] || namesOf(child->text(0)) == &kLists[1]) {
            child->setExpanded(true);
            for (int j = 0; j < child->childCount(); ++j) {
                child->child(j)->setExpanded(true);
                openSignatures(child->child(j));
            }
        }
    }
}

}  // namespace

void fillReportTree(QTreeWidget& tree, const QJsonObject& report) {
    tree.clear();
    addFields(nullptr, tree, report);
    // Expansion is set only once the items are in the tree, because QTreeWidgetItem::setExpanded
    // has no effect on an item outside a view.
    openSignatures(tree.invisibleRootItem());
}

}  // namespace notar2::wizard
