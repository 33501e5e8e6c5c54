/*
 * Maps signature scheme names to positions in kSignatureSchemes and back; the default comes back
 * as empty text, not as "pkcs1".
 */
#include "SignatureSchemes.h"

#include <notar2/AsciiCase.h>

#include <iterator>

namespace notar2::wizard {

int schemeIndex(std::string_view engineName) {
    for (int i = 0; i < static_cast<int>(std::size(kSignatureSchemes)); ++i) {
        if (equalsIgnoringAsciiCase(engineName, kSignatureSchemes[i].engineName)) {
            return i;
        }
    }
    return kDefaultScheme;
}

const char* optionScheme(int index) {
    // With two entries only index 1 passes, giving "pss"; 0, -1 and 2 give "".
    if (index == kDefaultScheme || index < 0 ||
        index >= static_cast<int>(std::size(kSignatureSchemes))) {
        return "";
    }
    return kSignatureSchemes[index].engineName;
}

}  // namespace notar2::wizard
