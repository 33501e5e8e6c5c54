// The four functions every in-process server exports.
#include <string>

#include "ClassFactory.h"
#include "Module.h"
#include "Notar2COM.h"
#include "Resources.h"
#include "TypeLibrary.h"
#include "notar2/com/ComPtr.h"
#include "notar2/com/Registrar.h"
#include "notar2/com/TypeLibRegistration.h"

#define NOTAR2_EXPORT extern "C" __attribute__((visibility("default")))

using namespace notar2::automation;
namespace com = notar2::com;

namespace {

using RegistrarFn = HRESULT (*)(std::string_view, const com::RegistrarReplacements&);

// Applies the scripts in the order of kRegistryScripts and stops at the first failure; nothing
// here takes back what earlier scripts did.
HRESULT runScripts(RegistrarFn run) {
    // The path is empty when the server's file was not found at load, and MODULE would then have
    // nothing to stand for.
    if (modulePath().empty()) {
        return E_FAIL;
    }
    const com::RegistrarReplacements replacements = {{"MODULE", modulePath()}};
    for (unsigned int id : kRegistryScripts) {
        const com::Resource* script = com::findResource(kResources, com::RT_REGISTRY, id);
        if (script == nullptr) {
            return E_FAIL;
        }
        const HRESULT hr = run(
            std::string_view(static_cast<const char*>(script->data), script->size), replacements);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

}  // namespace

NOTAR2_EXPORT HRESULT DllCanUnloadNow() {
    // Checked before anything is released, because living objects still dispatch through the type
    // information.
    if (moduleLockCount() != 0) {
        return S_FALSE;
    }
    // The type information keeps this file open; the host may now close it for good.
    releaseTypeInfo();
    return S_OK;
}

NOTAR2_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    ClassFactory* factory = findClassFactory(clsid);
    if (factory == nullptr) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The first reference from outside raises the factory's count from 1 to 2, which locks the
    // module; a refused iid leaves the count as it was.
    return factory->QueryInterface(iid, object);
}

NOTAR2_EXPORT HRESULT DllRegisterServer() {
    HRESULT hr = runScripts(&com::RegistrarRegister);
    if (FAILED(hr)) {
        return hr;
    }
    com::ComPtr<ITypeLib> library;
    // The type library is read from the server's own file, and only once the scripts have
    // succeeded.
    hr = LoadTypeLib(modulePath().c_str(), library.put());
    if (FAILED(hr)) {
        return hr;
    }
    return RegisterTypeLib(library.get(), modulePath().c_str(), nullptr);
}

NOTAR2_EXPORT HRESULT DllUnregisterServer() {
    const HRESULT hr = runScripts(&com::RegistrarUnregister);
    if (FAILED(hr)) {
        return hr;
    }
    // Identified by library id and version, so the type library need not be loaded to be removed.
    return UnRegisterTypeLib(LIBID_NOTAR2COMLib, kTypeLibraryMajor, kTypeLibraryMinor, 0,
                             SYS_LINUX64);
}
