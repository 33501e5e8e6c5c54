#include "runtime/XPathModule.h"

#include <cstdlib>
#include <utility>

#include "runtime/ProgramDirectory.h"
#include "runtime/RequestLock.h"
#include "runtime/Trace.h"
#include "runtime/XmlRuntime.h"

namespace notar2 {
namespace {

// A plain pointer, not a static object: the module must be stopped at engine termination,
// while Xerces is still started, never by a static destructor afterwards.
XPathModule* gModule = nullptr;

// Loading the module constructs Xalan's static objects and files their destructors as exit
// handlers.  A host that exits without unloading the engine would run those first, and
// terminating Xalan after them frees its memory twice.  Exit handlers run in reverse order of
// filing, so one filed after each load stops the module before Xalan's statics go.  It runs
// at most once with effect; at the engine's dlclose it runs with the engine's other handlers.
void unloadAtExit() {
    try {
        const auto lock = lockRequests();
        unloadEngineXPathModule();
    } catch (...) {
    }
}

}  // namespace

std::unique_ptr<XPathModule> XPathModule::load(const std::string& directory, std::string& why) {
    const std::string path = directory + NOTAR2_XPATH_LIBRARY_NAME;
    DynamicLibrary library(path);
    if (!library) {
        why = "Cannot load the XPath module: " + library.error();
        return nullptr;
    }
    const auto entry = library.symbol<Notar2XPathModuleFn>(NOTAR2_XPATH_MODULE_SYMBOL);
    const Notar2XPathModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr) {
        why = "The XPath module " + path + " has no " + NOTAR2_XPATH_MODULE_SYMBOL;
        return nullptr;
    }
    if (module->version != NOTAR2_XPATH_MODULE_VERSION) {
        why = "The XPath module " + path + " is version " + std::to_string(module->version) +
              ", the engine needs version " + std::to_string(NOTAR2_XPATH_MODULE_VERSION);
        return nullptr;
    }
    char message[512] = "";
    if (module->start(message, sizeof message) != NOTAR2_XPATH_OK) {
        why = "The XPath module did not start: " + std::string(message);
        return nullptr;
    }
    return std::unique_ptr<XPathModule>(new XPathModule(std::move(library), module));
}

XPathModule::XPathModule(DynamicLibrary library, const Notar2XPathModule* module)
    : library_(std::move(library)), module_(module) {}

XPathModule::~XPathModule() { module_->stop(); }

const XPathModule* engineXPathModule(std::string& why) {
    return engineXPathModuleFrom(getEngineDirectory(), why);
}

const XPathModule* engineXPathModuleFrom(const std::string& directory, std::string& why) {
    if (gModule != nullptr) {
        return gModule;
    }
    if (!xercesStarted()) {
        why = "The XPath module cannot start: Xerces is not started";
    } else if (directory.empty()) {
        why = "Cannot load the XPath module: the engine's folder is unknown";
    } else {
        gModule = XPathModule::load(directory, why).release();
    }
    if (gModule == nullptr) {
        writeTrace(why + "\r\n");
        return nullptr;
    }
    std::atexit(unloadAtExit);
    return gModule;
}

void unloadEngineXPathModule() {
    delete gModule;
    gModule = nullptr;
}

}  // namespace notar2
