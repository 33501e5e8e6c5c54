/*
 * Gives the algorithm URIs for signatures the engine makes, as lookups with no state. The digest's
 * enumerator value is the row in whichever table is read, while the key kind, and for RSA the
 * scheme, choose the table. The pointers returned are to string literals, so callers never free
 * them and may keep them.
 */
#include "dsig/Algorithms.h"

#include <cstddef>

namespace notar2 {
namespace {

// Every table below relies on this number: its rows must stand in the order of the enumerators,
// and a new digest needs a row at the same position in all five tables.
std::size_t indexOf(DigestAlgorithm digest) { return static_cast<std::size_t>(digest); }

}  // namespace

const char* digestMethodUri(DigestAlgorithm digest) {
    // SHA-384 has only the xmldsig-more identifier in the security library's table.
    static constexpr const char* kUris[] = {
        "http://www.w3.org/2000/09/xmldsig#sha1",
        "http://www.w3.org/2001/04/xmlenc#sha256",
        "http://www.w3.org/2001/04/xmldsig-more#sha384",
        "http://www.w3.org/2001/04/xmlenc#sha512",
    };
    return kUris[indexOf(digest)];
}

const char* signatureMethodUri(KeyKind kind, DigestAlgorithm digest, SignatureScheme scheme) {
    static constexpr const char* kHmac[] = {
        "http://www.w3.org/2000/09/xmldsig#hmac-sha1",
        "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256",
        "http://www.w3.org/2001/04/xmldsig-more#hmac-sha384",
        "http://www.w3.org/2001/04/xmldsig-more#hmac-sha512",
    };
    static constexpr const char* kRsa[] = {
        "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384",
        "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
    };
    static constexpr const char* kRsaPss[] = {
        "http://www.w3.org/2007/05/xmldsig-more#sha1-rsa-MGF1",
        "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1",
        "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1",
        "http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1",
    };
    // The prefixes are not uniform, so each URI is spelled out whole: SHA-1 stands under 2000/09
    // for HMAC and RSA, but under 2001/04 here.
    static constexpr const char* kEcdsa[] = {
        "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1",
        "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
        "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384",
        "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512",
    };
    switch (kind) {
        case KeyKind::Hmac:
            return kHmac[indexOf(digest)];
        case KeyKind::Rsa:
            // Any scheme other than Pss takes the PKCS#1 row; row 1 is sha256-rsa-MGF1 for Pss and
            // rsa-sha256 otherwise.
            return scheme == SignatureScheme::Pss ? kRsaPss[indexOf(digest)]
                                                  : kRsa[indexOf(digest)];
        case KeyKind::EllipticCurve:
            break;
    }
    return kEcdsa[indexOf(digest)];
}

}  // namespace notar2
