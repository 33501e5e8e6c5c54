#include "LoadedServers.h"

#include <map>
#include <mutex>

#include "notar2/DynamicLibrary.h"

namespace notar2::com::registry {
namespace {

struct Server {
    DynamicLibrary library;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ServerTable {
    // Recursive: a server may create objects of other classes while it makes its own.
    std::recursive_mutex mutex;
    std::map<std::string, Server> servers;
};

ServerTable& table() {
    static ServerTable instance;
    return instance;
}

}  // namespace

HRESULT serverClassObject(const std::string& path, REFCLSID clsid, REFIID iid, void** object) {
    ServerTable& servers = table();
    std::lock_guard<std::recursive_mutex> lock(servers.mutex);
    auto found = servers.servers.find(path);
    if (found == servers.servers.end()) {
        Server server;
        server.library = DynamicLibrary(path);
        server.getClassObject = server.library.symbol<DllGetClassObjectFn>("DllGetClassObject");
        server.canUnloadNow = server.library.symbol<DllCanUnloadNowFn>("DllCanUnloadNow");
        if (server.getClassObject == nullptr) {
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        found = servers.servers.emplace(path, std::move(server)).first;
    }
    // Held across the call so that no other thread unloads the server meanwhile.
    return found->second.getClassObject(clsid, iid, object);
}

void unloadUnusedServers() {
    ServerTable& servers = table();
    std::lock_guard<std::recursive_mutex> lock(servers.mutex);
    for (auto it = servers.servers.begin(); it != servers.servers.end();) {
        // A server without DllCanUnloadNow cannot tell, so it stays.
        if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK) {
            it = servers.servers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace notar2::com::registry
