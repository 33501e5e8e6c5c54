// The node page's tree: filled with the elements of the document to sign, and turned into
// the node paths of the elements the user chose.
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>

#include "TMainForm.h"
#include "nodes/ElementTree.h"
#include "nodes/NodePaths.h"
#include "ui/UserDialogs.h"

namespace notar2::wizard {
namespace {

// Goes depth first and ends at elements without children. Giving the parent to the constructor
// appends the item, so items keep the order of the elements, which positionOf() depends on.
void addChildren(QTreeWidgetItem* parent, const ElementNode& element) {
    for (const ElementNode& child : element.children) {
        auto* item = new QTreeWidgetItem(parent, {child.name});
        addChildren(item, child);
    }
}

// The positions of `item` among its siblings, from the child of the top node down.
NodePosition positionOf(QTreeWidgetItem* item) {
    NodePosition position;
    for (QTreeWidgetItem* node = item; node->parent() != nullptr; node = node->parent()) {
        // The climb starts at the item, so each index goes to the front. The second child of the
        // top node's first child gives 0, 1; the top node itself gives an empty position. Under an
        // "Object" node the document's root counts as child 0.
        position.insert(position.begin(), node->parent()->indexOfChild(node));
    }
    return position;
}

}  // namespace

void TMainForm::loadNodeTree(const QString& fileName, bool withObjectNode) {
    // Emptied before clear() deletes the items it points to. After a failed load the tree stays
    // empty and treeRoot null.
    selectionOrder_.clear();
    treeRoot = nullptr;
    tvNodes->clear();
    const ElementTreeLoad document = readElementTree(fileName);
    if (!document.ok) {
        dialogs_.showMessage(this, document.error);
        return;
    }
    if (withObjectNode) {
        auto* object = new QTreeWidgetItem(tvNodes, {QStringLiteral("Object")});
        treeRoot = new QTreeWidgetItem(object, {document.root.name});
    } else {
        treeRoot = new QTreeWidgetItem(tvNodes, {document.root.name});
    }
    addChildren(treeRoot, document.root);
    tvNodes->expandAll();
    tvNodes->setCurrentItem(treeRoot);
    // Reaches nodeSelectionChanged(), which records the root as the first choice.
    treeRoot->setSelected(true);
    tvNodes->setFocus();
}

void TMainForm::nodeSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = tvNodes->selectedItems();
    // Drops what is no longer selected and appends what is new, so the rest keeps its order: A, B,
    // C without B and with D becomes A, C, D.
    selectionOrder_.erase(
        std::remove_if(selectionOrder_.begin(), selectionOrder_.end(),
                       [&](QTreeWidgetItem* item) { return !selected.contains(item); }),
        selectionOrder_.end());
    for (QTreeWidgetItem* item : selected) {
        if (std::find(selectionOrder_.begin(), selectionOrder_.end(), item) ==
            selectionOrder_.end()) {
            selectionOrder_.push_back(item);
        }
    }
}

bool TMainForm::buildNodePaths() {
    // Cleared first, so a refused choice leaves no old paths behind.
    state_.nodePaths.clear();
    std::vector<NodePosition> chosen;
    chosen.reserve(selectionOrder_.size());
    for (QTreeWidgetItem* item : selectionOrder_) {
        chosen.push_back(positionOf(item));
    }
    const std::optional<QString> text = nodePathText(chosen, rbDetached->isChecked());
    if (!text) {
        dialogs_.showMessage(this, detachedTopNodeMessage());
        return false;
    }
    state_.nodePaths = *text;
    return true;
}

void TMainForm::selectFirstChildOfTop() {
    QTreeWidgetItem* top = tvNodes->topLevelItem(0);
    if (top != nullptr && top->childCount() > 0) {
        tvNodes->clearSelection();
        tvNodes->setCurrentItem(top->child(0));
        top->child(0)->setSelected(true);
    }
}

}  // namespace notar2::wizard
