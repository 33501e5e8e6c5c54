/*
 * Finds each signature's parent by Id, cuts loops among the parents, then turns the links into
 * roots and child lists. With no loop left, every signature is reached exactly once from the
 * roots.
 */
#include "reports/SignatureTree.h"

#include <optional>

namespace notar2::reports {

SignatureTree signatureTree(const validation::ValidationResult& result) {
    const auto& signatures = result.signatures;
    const std::size_t count = signatures.size();
    std::vector<std::optional<std::size_t>> up(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& parentId = signatures[i].facts.parentId;
        for (std::size_t j = 0; j < count && !parentId.empty(); ++j) {
            // When several signatures share the Id, the first other than i is the parent.
            if (j != i && signatures[j].facts.id == parentId) {
                up[i] = j;
                break;
            }
        }
    }
    // A loop of parents is cut at its first signature, which then stands at the top.
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::size_t> at = up[i];
        // The step limit ends a walk into a loop that does not contain i. With parents 0 to 1, 1
        // to 2 and 2 to 1, the walk from 0 gives up after three steps; the one from 1 returns to 1
        // and cuts there.
        for (std::size_t steps = 0; at && steps < count; ++steps) {
            if (*at == i) {
                up[i].reset();
                break;
            }
            at = up[*at];
        }
    }
    SignatureTree tree;
    tree.children.resize(count);
    tree.parent.resize(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        if (up[i]) {
            tree.children[*up[i]].push_back(i);
            // Points into `result`, which must outlive the tree.
            tree.parent[i] = &signatures[*up[i]];
        } else {
            tree.roots.push_back(i);
        }
    }
    return tree;
}

}  // namespace notar2::reports
