// The element structure of an XML document, as the node page shows it: one node per element,
// named by its tag name, with its child elements in document order.  Text, comments,
// processing instructions and CDATA sections are left out, so a node's position among its
// siblings is the position the engine counts when it follows a node path.
#pragma once

#include <QString>

#include <vector>

namespace notar2::wizard {

struct ElementNode {
    QString name;  // the tag name, prefix included
    std::vector<ElementNode> children;
};

struct ElementTreeLoad {
    bool ok = false;
    ElementNode root;  // the document element, when ok
    QString error;     // why the document could not be read, when not ok
};

// Reads `fileName`.  External entities are never fetched: a document that needs one is not
// read, and neither is one nested more than 1,000 elements deep.
ElementTreeLoad readElementTree(const QString& fileName);

}  // namespace notar2::wizard
