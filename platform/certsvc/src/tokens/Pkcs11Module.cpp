#include "tokens/Pkcs11Module.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace notar2::certsvc {
namespace {

constexpr const char* kDefaultModule = "p11-kit-proxy.so";

std::mutex moduleMutex;
Pkcs11Module* loadedModule = nullptr;  // owned; deliberately leaked once abandoned
bool loadAttempted = false;
std::atomic<bool> abandoned{false};
std::atomic<bool> finalised{false};

void finaliseTokenModule() {
    if (finalised.exchange(true) || abandoned.load()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(moduleMutex);
    delete loadedModule;
    loadedModule = nullptr;
}

// Registered once the module is mapped and initialised, so that at exit it runs before the
// destructors the module registered meanwhile (a proxy maps the modules behind it only in
// C_Initialize): some modules crash when finalised after those ran.
void registerExitHandler() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(finaliseTokenModule); });
}

// When this library is unloaded before the process ends.
__attribute__((destructor)) void finaliseOnUnload() { finaliseTokenModule(); }

// The file the loader mapped for `library`: the module as named, with its folder.  Not the
// file that defines C_GetFunctionList, which for a proxy is the library behind it.
std::string loadedPath(void* library, const std::string& fallback) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        *map->l_name != '\0') {
        return map->l_name;
    }
    return fallback;
}

}  // namespace

Pkcs11Module::Pkcs11Module(void* library, CK_FUNCTION_LIST* functions, std::string path)
    : library_(library), functions_(functions), path_(std::move(path)) {}

Pkcs11Module* Pkcs11Module::load(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto* getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    if (getFunctionList == nullptr || getFunctionList(&functions) != CKR_OK ||
        functions == nullptr || functions->C_Initialize == nullptr) {
        dlclose(library);
        return nullptr;
    }
    // The module makes its own locks; several threads may call it.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV rv = functions->C_Initialize(&args);
    if (rv != CKR_OK) {
        // Already initialised by someone else in the process: theirs to finalise, so keep
        // the module mapped for good rather than pull it from under them.
        if (rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
            dlclose(library);
        }
        return nullptr;
    }
    registerExitHandler();
    return new Pkcs11Module(library, functions, loadedPath(library, path));
}

Pkcs11Module::~Pkcs11Module() {
    if (functions_->C_Finalize != nullptr) {
        functions_->C_Finalize(nullptr);
    }
    dlclose(library_);
}

Pkcs11Module* tokenModule() {
    if (abandoned.load() || finalised.load()) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(moduleMutex);
    if (!loadAttempted && !finalised.load()) {
        loadAttempted = true;
        const char* chosen = std::getenv("NOTAR2_PKCS11_MODULE");
        const std::string path = chosen != nullptr && *chosen != '\0' ? chosen : kDefaultModule;
        if (path != "none") {
            loadedModule = Pkcs11Module::load(path);
        }
    }
    return abandoned.load() ? nullptr : loadedModule;
}

void abandonTokenModule() {
    if (abandoned.exchange(true)) {
        return;
    }
    // The thread left inside the module returns into this library some day: keep it mapped.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&abandonTokenModule), &info) != 0 &&
        info.dli_fname != nullptr) {
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace notar2::certsvc
