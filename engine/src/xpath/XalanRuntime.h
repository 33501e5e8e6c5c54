// Start-up and termination of Xalan inside the XPath module.
#pragma once

#include <string>

namespace notar2::xpath {

// Initialises Xalan's XPath evaluator, then its transformer.  Xerces must be started.  On an
// exception the stages that did start are terminated again, `why` says what failed, and the
// result is false.
bool startXalan(std::string& why);

// Terminates the transformer, then the evaluator: whatever startXalan() started.
void stopXalan();

}  // namespace notar2::xpath
