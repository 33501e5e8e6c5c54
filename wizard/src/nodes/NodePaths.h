// The node-path text the engine takes in xmlNodePaths, built from the nodes chosen in the
// tree.  For each chosen node: its zero-based position among its siblings at every level from
// the child of the tree's top node down to itself, each followed by ";", then "X;"; the top
// node itself is "X;" alone.  The groups are joined without separator, the node chosen last
// first.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace notar2::wizard {

// A chosen node: its positions from the top node's child down; empty for the top node.
using NodePosition = std::vector<int>;

// The text for `chosen`, given in the order the user chose the nodes.  Nothing when the top
// node is chosen for a detached signature, which cannot sit inside what it signs.
std::optional<QString> nodePathText(const std::vector<NodePosition>& chosen, bool detached);

// Why the top node cannot be chosen for a detached signature.
QString detachedTopNodeMessage();

}  // namespace notar2::wizard
