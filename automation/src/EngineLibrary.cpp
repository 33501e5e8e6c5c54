/*
 * Each load maps the engine anew and moves ownership into the returned object, so a pointer taken
 * from function() may be called only while that EngineLibrary lives.
 */
#include "EngineLibrary.h"

#include "Module.h"

namespace notar2::automation {

std::optional<EngineLibrary> EngineLibrary::load() {
    DynamicLibrary byName(NOTAR2_LIBRARY_NAME);
    if (byName) {
        return EngineLibrary(std::move(byName));
    }
    DynamicLibrary beside(engineFallbackPath());
    if (beside) {
        return EngineLibrary(std::move(beside));
    }
    return std::nullopt;
}

void EngineLibrary::freeString(char* text) const {
    if (const auto release = function<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL)) {
        release(text);
    }
}

}  // namespace notar2::automation
