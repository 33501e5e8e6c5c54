/*
 * Names an element by climbing from it through its parent elements, making one step per level and
 * joining the steps in reverse, outermost first.
 */
#include "xml/ElementPath.h"

#include <xercesc/dom/DOMNode.hpp>

#include <vector>

#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

bool sameName(const DOMElement& a, const DOMElement& b) {
    return xercesc::XMLString::equals(a.getTagName(), b.getTagName());
}

std::string step(const DOMElement& element) {
    std::string text = toUtf8(element.getTagName());
    const DOMNode* parent = element.getParentNode();
    // The root element's parent is the document node, so it gets no position.
    if (parent == nullptr || parent->getNodeType() != DOMNode::ELEMENT_NODE) {
        return text;
    }
    int position = 0;
    int count = 0;
    // The count goes on past the element itself, since a first "lines" needs its "[1]" only when
    // another follows. Among lines, note, lines, the last has count 2 and position 2: "lines[2]".
    for (const DOMElement* sibling = static_cast<const DOMElement*>(parent)->getFirstElementChild();
         sibling != nullptr; sibling = sibling->getNextElementSibling()) {
        if (sameName(*sibling, element)) {
            ++count;
            if (sibling == &element) {
                position = count;
            }
        }
    }
    return count > 1 ? text + "[" + std::to_string(position) + "]" : text;
}

}  // namespace

std::string elementPath(const DOMElement& element) {
    std::vector<std::string> steps;
    for (const DOMNode* node = &element;
         node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE;
         node = node->getParentNode()) {
        steps.push_back(step(*static_cast<const DOMElement*>(node)));
    }
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        path += "/" + *it;
    }
    return path;
}

}  // namespace notar2
