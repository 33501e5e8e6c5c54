// The XPath module (libnotar2xpath.so, the only code that links Xalan), loaded the first time
// a request needs XPath instead of with the engine: most requests never do, and binding Xalan
// was a large part of loading the engine.  Once loaded it stays until the engine terminates,
// which stops it before the XML-Security library and Xerces.
#pragma once

#include <notar2/DynamicLibrary.h>
#include <notar2/XPathModuleInterface.h>

#include <memory>
#include <string>

namespace notar2 {

// One loaded and started module: dlopened, its version checked and Xalan started; stopped and
// dlclosed when the object goes away.
class XPathModule {
  public:
    // Loads the module from `directory` (with its trailing '/') and starts it; Xerces must be
    // started.  Null on failure, with `why` saying what went wrong.
    static std::unique_ptr<XPathModule> load(const std::string& directory, std::string& why);

    ~XPathModule();
    XPathModule(const XPathModule&) = delete;
    XPathModule& operator=(const XPathModule&) = delete;

    const Notar2XPathModule& functions() const { return *module_; }

  private:
    XPathModule(DynamicLibrary library, const Notar2XPathModule* module);

    // Declared first so that it is released last, after the module has stopped.
    DynamicLibrary library_;
    const Notar2XPathModule* module_;
};

// The engine's module, loaded from the engine's own folder on the first call.  Null when it
// cannot be loaded or started (or Xerces is not started); then `why` says so, the reason is
// traced, and the next call tries again.  Called within a request, under its lock.
const XPathModule* engineXPathModule(std::string& why);
// The same, loading from `directory` when the module is not loaded yet: for a program that
// links the engine's parts, whose own folder is not the engine's.
const XPathModule* engineXPathModuleFrom(const std::string& directory, std::string& why);

// Stops and unloads the engine's module when it is loaded.  Xerces must still be started.
void unloadEngineXPathModule();

}  // namespace notar2
