/*
 * Tells an ECDSA signature by searching the document's text for the algorithm's address, without
 * parsing it. Enveloped requests compare the number of matches with that of the source file; other
 * types look at the first SignatureMethod alone.
 */
#include "notar2/EllipticSignature.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace notar2 {
namespace {

constexpr std::string_view kEcdsa = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-";

std::size_t ecdsaMethods(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(kEcdsa); at != std::string_view::npos;
         at = text.find(kEcdsa, at + kEcdsa.size())) {
        ++count;
    }
    return count;
}

}  // namespace

bool signedWithEllipticCurveKey(std::string_view document, int sigType, const char* sourceFile) {
    const std::size_t methods = ecdsaMethods(document);
    if (methods == 0) {
        return false;
    }
    constexpr int kEnveloped = 1;
    if (sigType != kEnveloped) {
        constexpr std::string_view kMethod = "SignatureMethod Algorithm=\"";
        const std::size_t at = document.find(kMethod);
        return at != std::string_view::npos &&
               document.substr(at + kMethod.size(), kEcdsa.size()) == kEcdsa;
    }
    std::FILE* file = sourceFile != nullptr ? std::fopen(sourceFile, "rb") : nullptr;
    if (file == nullptr) {
        return true;  // unread, the document cannot show the method was there before
    }
    std::string before;
    char piece[1 << 16];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) {
        before.append(piece, got);
    }
    std::fclose(file);
    // With one ECDSA method in the source file, two in the document mean the new signature is
    // ECDSA. One in both means it was there before, and the new one is not.
    return methods > ecdsaMethods(before);
}

}  // namespace notar2
