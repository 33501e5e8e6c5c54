// The PKCS#11 module the process uses for tokens: loaded on first need, initialised once, and
// finalised when this library is unloaded or the process exits, whichever comes first.
#pragma once

#include <string>

#include "tokens/Pkcs11.h"

namespace notar2::certsvc {

// One loaded and initialised module.  The destructor finalises and unloads it.
class Pkcs11Module {
  public:
    // Loads `path` and initialises it for use from several threads; null when the file is no
    // module or its C_Initialize fails.
    static Pkcs11Module* load(const std::string& path);
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;

    CK_FUNCTION_LIST* functions() const { return functions_; }
    // The file the module was loaded from, as the loader found it.
    const std::string& path() const { return path_; }

  private:
    Pkcs11Module(void* library, CK_FUNCTION_LIST* functions, std::string path);

    void* library_;
    CK_FUNCTION_LIST* functions_;
    std::string path_;
};

// The process's module: $NOTAR2_PKCS11_MODULE ("none": no tokens), else p11-kit's proxy.
// Null when there is none, it cannot be loaded, it was abandoned or it is finalised already.
// The first call loads it, so it may block as long as the module's C_Initialize does.
Pkcs11Module* tokenModule();

// Gives the module up for the rest of the process after it stopped answering: it is never
// called again, finalised or unloaded, and this library stays mapped for the thread still
// inside it.
void abandonTokenModule();

}  // namespace notar2::certsvc
