/*
 * Checks the options for a XAdES signature and turns them into a request. checkXadesRequest
 * reports the first unusable option as a result code, and xadesRequestFor copies the values
 * without checking them again, so the check has to come first. A plain profile passes the check
 * untouched and yields no request.
 */
#include "xades/XadesRequest.h"

#include <notar2/AsciiCase.h>
#include <openssl/rand.h>

#include <random>
#include <string_view>

#include "codes/ResultCodes.h"

namespace notar2 {
namespace {

// The authority is reached with the engine's HTTP client, which speaks these two only.
bool usableAuthority(const std::string& url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (startsWithIgnoringAsciiCase(url, scheme) && url.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

// An ASCII NCName: what "#id" in a reference can name.  Other characters are refused rather
// than risked.
bool usableId(std::string_view id) {
    if (id.empty()) {
        return false;
    }
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    // The first character is held to a stricter rule than the rest: "a-1" passes, while "1a" and
    // "-a" do not.
    if (!letter(id[0])) {
        return false;
    }
    for (char c : id) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

std::string newSignatureId() {
    unsigned char bytes[8] = {};
    // If OpenSSL yields no random bytes, the system's random device fills them, one call per byte
    // with the low eight bits kept.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device random;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(random());
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string id = "xades-";
    for (unsigned char byte : bytes) {
        // The high half of each byte is written first, so 0xa3 becomes "a3". The result is
        // "xades-" and 16 digits, which also satisfies usableId.
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    return id;
}

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

int32_t checkXadesRequest(const NOTAR_PROP& prop, const SigningOptions& options) {
    if (options.profile == SignatureProfile::Plain) {
        return kSuccess;
    }
    // This test comes before the others, so an HMAC password is reported even if the authority's
    // address is missing too.
    if (given(prop.hmacPassword)) {
        return kXadesNeedsCertificate;
    }
    if (options.profile == SignatureProfile::XadesT && !usableAuthority(options.timestampUrl)) {
        return kTimestampUrlMissing;
    }
    if (given(prop.cSigId) && !usableId(prop.cSigId)) {
        return kInvalidParameters;
    }
    return kSuccess;
}

std::optional<XadesRequest> xadesRequestFor(const NOTAR_PROP& prop, const SigningOptions& options) {
    if (options.profile == SignatureProfile::Plain) {
        return std::nullopt;
    }
    XadesRequest request;
    request.profile = options.profile;
    request.digest = options.digest;
    request.timestampUrl = options.timestampUrl;
    // An empty cSigId counts as not given and gets a generated id.
    request.signatureId = given(prop.cSigId) ? std::string(prop.cSigId) : newSignatureId();
    return request;
}

}  // namespace notar2
