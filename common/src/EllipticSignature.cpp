#include "notar2/EllipticSignature.h"

namespace notar2 {

bool signedWithEllipticCurveKey(std::string_view document, int sigType) {
    constexpr std::string_view kMethod = "SignatureMethod Algorithm=\"";
    constexpr std::string_view kEcdsa = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-";
    constexpr int kEnveloped = 1;
    const std::size_t at = sigType == kEnveloped ? document.rfind(kMethod) : document.find(kMethod);
    return at != std::string_view::npos &&
           document.substr(at + kMethod.size(), kEcdsa.size()) == kEcdsa;
}

}  // namespace notar2
