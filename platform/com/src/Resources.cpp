/*
 * Finds resources by type and id in a table, which is either passed in or obtained from a function
 * that a loaded module exports. The first entry that matches and has data wins. Pointers returned
 * lead into the table itself, so they last no longer than it does.
 */
#include "notar2/com/Resources.h"

#include <dlfcn.h>

#include <cstring>

namespace notar2::com {

const Resource* findResource(Table<Resource> table, const char* type, unsigned int id) noexcept {
    if (type == nullptr) {
        return nullptr;
    }
    for (const Resource& resource : table) {
        if (resource.id == id && resource.type != nullptr &&
            std::strcmp(resource.type, type) == 0 && resource.data != nullptr) {
            return &resource;
        }
    }
    return nullptr;
}

const Resource* findModuleResource(void* module, const char* type, unsigned int id) noexcept {
    if (module == nullptr) {
        return nullptr;
    }
    // dlsym gives null when the module exports no such function, which counts as having no
    // resources.
    const auto tableOf = reinterpret_cast<ResourceTableFn>(dlsym(module, kResourceTableExport));
    if (tableOf == nullptr) {
        return nullptr;
    }
    std::size_t count = 0;
    const Resource* first = tableOf(&count);
    return findResource(Table<Resource>(first, count), type, id);
}

std::string loadString(Table<Resource> table, unsigned int id) {
    const Resource* found = findResource(table, RT_STRING, id);
    // The stored size sets the length, so zero bytes inside survive. A missing string and an empty
    // one look the same to the caller.
    return found != nullptr ? std::string(static_cast<const char*>(found->data), found->size)
                            : std::string();
}

}  // namespace notar2::com
