/*
 * Maps XAdES profile names to positions in kXadesProfiles and back.
 */
#include "XadesProfiles.h"

#include <notar2/AsciiCase.h>

#include <iterator>

namespace notar2::wizard {

int xadesIndex(std::string_view engineName) {
    // Starts at 1, since entry 0 has no name to match; "XADES-T" gives 2.
    for (int i = kNoXades + 1; i < static_cast<int>(std::size(kXadesProfiles)); ++i) {
        if (equalsIgnoringAsciiCase(engineName, kXadesProfiles[i].engineName)) {
            return i;
        }
    }
    return kNoXades;
}

// Index 0 needs no special case: its engineName is already empty.
const char* optionProfile(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kXadesProfiles))) {
        return "";
    }
    return kXadesProfiles[index].engineName;
}

}  // namespace notar2::wizard
