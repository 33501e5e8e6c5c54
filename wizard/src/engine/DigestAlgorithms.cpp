#include "DigestAlgorithms.h"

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

int digestIndex(std::string_view engineName) {
    for (int i = 0; i < static_cast<int>(std::size(kDigestAlgorithms)); ++i) {
        if (sameAsciiText(engineName, kDigestAlgorithms[i].engineName)) {
            return i;
        }
    }
    return kDefaultDigest;
}

const char* optionDigest(int index) {
    if (index == kDefaultDigest || index < 0 ||
        index >= static_cast<int>(std::size(kDigestAlgorithms))) {
        return "";
    }
    return kDigestAlgorithms[index].engineName;
}

}  // namespace notar2::wizard
