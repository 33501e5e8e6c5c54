#include "XadesProfiles.h"

#include <iterator>

namespace notar2::wizard {
namespace {

bool sameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

int xadesIndex(std::string_view engineName) {
    for (int i = kNoXades + 1; i < static_cast<int>(std::size(kXadesProfiles)); ++i) {
        if (sameAsciiText(engineName, kXadesProfiles[i].engineName)) {
            return i;
        }
    }
    return kNoXades;
}

const char* optionProfile(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kXadesProfiles))) {
        return "";
    }
    return kXadesProfiles[index].engineName;
}

}  // namespace notar2::wizard
