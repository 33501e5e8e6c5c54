/*
 * Maps digest names to positions in kDigestAlgorithms and back; the default does not round-trip,
 * since "sha1" gives 0 and 0 gives "".
 */
#include "DigestAlgorithms.h"

#include <notar2/AsciiCase.h>

#include <iterator>

namespace notar2::wizard {

int digestIndex(std::string_view engineName) {
    for (int i = 0; i < static_cast<int>(std::size(kDigestAlgorithms)); ++i) {
        if (equalsIgnoringAsciiCase(engineName, kDigestAlgorithms[i].engineName)) {
            return i;
        }
    }
    return kDefaultDigest;
}

const char* optionDigest(int index) {
    // With four entries, 1 to 3 give a name, while -1 and 4 give "".
    if (index == kDefaultDigest || index < 0 ||
        index >= static_cast<int>(std::size(kDigestAlgorithms))) {
        return "";
    }
    return kDigestAlgorithms[index].engineName;
}

}  // namespace notar2::wizard
