// The data a server carries for its hosts and for the runtime: registry scripts, its type
// library, strings and its version block.  A module lists them in one constant table and
// exports it under kResourceTableExport, so that they are found by type and id in the module
// itself or, through dlopen, from outside.
//
//     constexpr Resource kResources[] = {
//         {RT_TYPELIB, 1, &kLibrary, sizeof kLibrary},
//         {RT_REGISTRY, 102, kScript, sizeof kScript - 1},
//     };
//     NOTAR2_RESOURCE_TABLE(kResources)
#pragma once

#include <cstddef>
#include <string>

#include "notar2/com/TypeLib.h"
#include "notar2/com/Types.h"

namespace notar2::com {

struct Resource {
    const char* type;
    unsigned int id;
    const void* data;
    std::size_t size;
};

// Resource types, and what `data` points at for each.
inline constexpr char RT_TYPELIB[] = "TYPELIB";    // a TypeLibDescription
inline constexpr char RT_REGISTRY[] = "REGISTRY";  // a registry script, `size` its length
inline constexpr char RT_STRING[] = "STRING";      // UTF-8 text, `size` its length
inline constexpr char RT_VERSION[] = "VERSION";    // a VersionInfo

// A module's version block: numeric versions, its language and code page, and the named
// texts (FileDescription, ProductName, ...).
struct VersionString {
    const char* name;
    const char* value;
};

struct VersionInfo {
    WORD fileVersion[4];
    WORD productVersion[4];
    WORD language;
    WORD codePage;
    Table<VersionString> strings;
};

inline constexpr const char* kResourceTableExport = "Notar2ResourceTable";
using ResourceTableFn = const Resource* (*)(std::size_t* count);

// The resource of `type` and `id` in `table`, or null.
const Resource* findResource(Table<Resource> table, const char* type, unsigned int id) noexcept;

// The same in a module loaded with dlopen; null when it exports no table.
const Resource* findModuleResource(void* module, const char* type, unsigned int id) noexcept;

// String `id` of `table`, or "" when it has none.
std::string loadString(Table<Resource> table, unsigned int id);

}  // namespace notar2::com

// Exports `table` (a constant array of Resource) as the module's resource table.
#define NOTAR2_RESOURCE_TABLE(table)                                                 \
    extern "C" __attribute__((visibility("default"))) const ::notar2::com::Resource* \
    Notar2ResourceTable(std::size_t* count) {                                        \
        *count = sizeof(table) / sizeof((table)[0]);                                 \
        return table;                                                                \
    }
