// The node page's tree.  Filling it from the document and turning the selection into node
// paths is the node picker's work, which the wizard does not have yet: until it does, the
// tree stays empty and no nodes are chosen, as for a document that cannot be read.
#include <QTreeWidget>

#include "TMainForm.h"

namespace notar2::wizard {

void TMainForm::loadNodeTree(const QString& /*fileName*/, bool /*withObjectNode*/) {
    tvNodes->clear();
}

bool TMainForm::buildNodePaths() {
    state_.nodePaths.clear();
    return true;
}

void TMainForm::selectFirstChildOfTop() {
    QTreeWidgetItem* top = tvNodes->topLevelItem(0);
    if (top != nullptr && top->childCount() > 0) {
        tvNodes->setCurrentItem(top->child(0));
    }
}

}  // namespace notar2::wizard
