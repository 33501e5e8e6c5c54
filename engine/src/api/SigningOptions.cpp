#include "api/SigningOptions.h"

#include <notar2/AsciiCase.h>

#include <cstddef>
#include <cstring>
#include <string_view>

#include "codes/ResultCodes.h"

namespace notar2 {
namespace {

bool readDigest(const char* name, DigestAlgorithm& out) {
    if (name == nullptr || name[0] == '\0') {
        out = DigestAlgorithm::Sha1;
        return true;
    }
    static constexpr struct {
        const char* name;
        DigestAlgorithm digest;
    } kDigests[] = {
        {"sha1", DigestAlgorithm::Sha1},
        {"sha256", DigestAlgorithm::Sha256},
        {"sha384", DigestAlgorithm::Sha384},
        {"sha512", DigestAlgorithm::Sha512},
    };
    for (const auto& known : kDigests) {
        if (equalsIgnoringAsciiCase(name, known.name)) {
            out = known.digest;
            return true;
        }
    }
    return false;
}

bool readProfile(const char* name, SignatureProfile& out) {
    if (name == nullptr || name[0] == '\0') {
        out = SignatureProfile::Plain;
        return true;
    }
    if (equalsIgnoringAsciiCase(name, "xades-b")) {
        out = SignatureProfile::XadesB;
        return true;
    }
    if (equalsIgnoringAsciiCase(name, "xades-t")) {
        out = SignatureProfile::XadesT;
        return true;
    }
    return false;
}

bool readScheme(const char* name, SignatureScheme& out) {
    if (name == nullptr || name[0] == '\0' || equalsIgnoringAsciiCase(name, "pkcs1")) {
        out = SignatureScheme::Pkcs1;
        return true;
    }
    if (equalsIgnoringAsciiCase(name, "pss")) {
        out = SignatureScheme::Pss;
        return true;
    }
    return false;
}

// A newer caller's record is accepted as long as it leaves every field this engine does not
// know at zero, which is what those fields' defaults are.
bool unknownBytesAreZero(const NOTAR_OPTIONS* options) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(options);
    for (std::size_t at = sizeof(NOTAR_OPTIONS); at < options->cbSize; ++at) {
        if (bytes[at] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int32_t readSigningOptions(const NOTAR_OPTIONS* options, SigningOptions& out) {
    out = SigningOptions{};
    if (options == nullptr) {
        return kSuccess;
    }
    if (options->cbSize < NOTAR_OPTIONS_V1_SIZE || !unknownBytesAreZero(options)) {
        return kUnsupportedOption;
    }
    out.ellipticCurveKeys = true;
    if (!readDigest(options->digestAlgorithm, out.digest)) {
        return kUnsupportedOption;
    }
    // A first-version record ends before these fields: whatever follows it is not the
    // caller's to give.
    if (options->cbSize >= NOTAR_OPTIONS_V2_SIZE) {
        if (!readProfile(options->profile, out.profile)) {
            return kUnsupportedOption;
        }
        if (options->timestampUrl != nullptr) {
            out.timestampUrl = options->timestampUrl;
        }
    }
    // A callback without its context (a record cut between the two) cannot be called.
    if (options->cbSize > NOTAR_OPTIONS_V2_SIZE && options->cbSize < NOTAR_OPTIONS_V3_SIZE) {
        return kUnsupportedOption;
    }
    if (options->cbSize >= NOTAR_OPTIONS_V3_SIZE) {
        out.progress = options->progress;
        out.progressContext = options->progressContext;
    }
    // Nor can a pointer of which only some bytes were given be read.
    if (options->cbSize > NOTAR_OPTIONS_V3_SIZE && options->cbSize < NOTAR_OPTIONS_V4_SIZE) {
        return kUnsupportedOption;
    }
    if (options->cbSize >= NOTAR_OPTIONS_V4_SIZE &&
        !readScheme(options->signatureScheme, out.scheme)) {
        return kUnsupportedOption;
    }
    return kSuccess;
}

int32_t checkSignatureScheme(const NOTAR_PROP& prop, const SigningOptions& options) {
    const bool hmac = prop.hmacPassword != nullptr && prop.hmacPassword[0] != '\0';
    return options.scheme == SignatureScheme::Pss && hmac ? kUnsupportedOption : kSuccess;
}

}  // namespace notar2
