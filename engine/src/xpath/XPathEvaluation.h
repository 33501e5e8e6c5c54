// XPath evaluation inside the XPath module: one expression over a Xerces document through
// Xalan, and the set operations of XPath Filter 2.0 over the results.
#pragma once

#include <notar2/XPathModuleInterface.h>

#include <string>

namespace notar2::xpath {

// Outcome of an evaluation: NOTAR2_XPATH_OK, _FAILED or _LIMIT, with `why` set on failure.
int evaluate(const Notar2XPathQuery& query, const Notar2XPathBudget& budget, Notar2XPathNodeFn add,
             void* sink, std::string& why);

int filter(const Notar2XPathFilterStep* steps, size_t count, const Notar2XPathInput& input,
           const Notar2XPathBudget& budget, Notar2XPathNodeFn add, void* sink, std::string& why);

}  // namespace notar2::xpath
