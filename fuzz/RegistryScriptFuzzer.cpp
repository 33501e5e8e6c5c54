// Runs a fuzzed registry script in registration and then in removal mode against a registry
// of its own, and checks that nothing was written beside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "FuzzInput.h"
#include "notar2/com/Registrar.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    notar2::fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const notar2::com::RegistrarReplacements replacements = {{"MODULE", "/opt/server.so"}};
    notar2::com::RegistrarRegister(script, replacements);
    notar2::com::RegistrarUnregister(script, replacements);

    const fs::path folder = notar2::fuzz::scratchFolder();
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "registry") {
            std::abort();  // a key escaped the registry's folder
        }
    }
    fs::remove_all(folder / "registry");
    return 0;
}
