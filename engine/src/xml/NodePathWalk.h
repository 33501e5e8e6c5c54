// The elements that node-path text names.  Groups of positions among element children, each
// ended by ";", lead from the walk root to an element; "X;" selects the element reached.  The
// first number descends from the walk root; after a selection the next group starts again by
// the rules of the signature type.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <functional>
#include <string>

namespace notar2 {

// Called for each selection with the element reached, or null when the path led nowhere.
// Returning false ends the walk.
using SelectionHandler = std::function<bool(xercesc::DOMElement* current)>;

void walkNodePaths(xercesc::DOMElement* walkRoot, const std::string& nodePaths, int sigType,
                   const SelectionHandler& select);

// True when the text selects at least one element, so that a signature has something to
// reference.
bool nodePathsSelectAnything(const std::string& nodePaths);

}  // namespace notar2
