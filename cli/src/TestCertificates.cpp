/*
 * Builds a small two-level PKI in memory: a self-signed root, then a signer certificate issued by
 * it. Both go through the same builder, which differs by profile and by whether an issuer is
 * given. Every OpenSSL result passes through a check that turns failure into an exception, so no
 * half-made certificate is returned and the handles free what was already built. The root must be
 * complete before the signer, whose issuer name and authority identifier are taken from it.
 */
#include "TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <stdexcept>

namespace notar2::cli {
namespace {

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;
constexpr unsigned kRsaKeyBits = 2048;
constexpr const char* kCurve = "P-256";

using BignumPtr = std::unique_ptr<BIGNUM, OpenSslFree<BN_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslFree<X509_EXTENSION_free>>;
using IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslFree<ASN1_INTEGER_free>>;

// Throws with the reason OpenSSL queued last.
[[noreturn]] void fail(const char* what) {
    std::string message = std::string("cannot make the test certificates: ") + what + " failed";
    // With nothing queued the code is 0, and the message ends after "failed".
    if (const unsigned long code = ERR_peek_last_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        message += std::string(" (") + reason + ")";
    }
    ERR_clear_error();
    throw std::runtime_error(message);
}

// Failure is 0 or negative and success any positive number: X509_sign, for one, returns the size
// of the signature, so a comparison with 1 would be wrong.
void check(int result, const char* what) {
    if (result <= 0) {
        fail(what);
    }
}

// Hands the pointer back, so that a result can be checked and put into its handle in one
// expression.
template <typename T>
T* check(T* result, const char* what) {
    if (result == nullptr) {
        fail(what);
    }
    return result;
}

// Calendar years, so that "ten years" ends on the same day; 29 February turns into 1 March.
std::time_t yearsAfter(std::time_t time, int years) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    parts.tm_year += years;
    // timegm also normalises: 29 February 2028 plus two years is 29 February 2030, which becomes 1
    // March 2030.
    return timegm(&parts);
}

// 16 random bytes, the top bit clear and the next one set: positive, and 16 bytes long in DER
// as well, where a leading zero byte would be dropped.
IntegerPtr randomSerial() {
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes), "RAND_bytes");
    // The first byte ends up between 0x40 and 0x7f: 0x00 becomes 0x40 and 0xff becomes 0x7f. The
    // other 126 bits stay random.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x40);
    const BignumPtr value(check(BN_bin2bn(bytes, sizeof bytes, nullptr), "BN_bin2bn"));
    return IntegerPtr(check(BN_to_ASN1_INTEGER(value.get(), nullptr), "BN_to_ASN1_INTEGER"));
}

EvpPkeyPtr newKey(TestKeyType type) {
    if (type == TestKeyType::EllipticCurve) {
        return EvpPkeyPtr(check(EVP_EC_gen(kCurve), "EVP_EC_gen"));
    }
    return EvpPkeyPtr(check(EVP_RSA_gen(kRsaKeyBits), "EVP_RSA_gen"));
}

void addExtension(X509* cert, X509V3_CTX& context, int nid, const char* value) {
    const ExtensionPtr extension(
        check(X509V3_EXT_conf_nid(nullptr, &context, nid, value), "X509V3_EXT_conf_nid"));
    // The certificate takes a copy, so the local handle still frees its own extension; -1 appends
    // it after the others.
    check(X509_add_ext(cert, extension.get(), -1), "X509_add_ext");
}

struct Profile {
    std::string commonName;
    std::time_t notBefore;
    std::time_t notAfter;
    bool isCA;
};

// Without an issuer the certificate is self-signed with `key`.
X509Ptr makeCertificate(const Profile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    X509Ptr cert(check(X509_new(), "X509_new"));
    check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");
    // The serial is copied, so the temporary may go at the end of this statement.
    check(X509_set_serialNumber(cert.get(), randomSerial().get()), "X509_set_serialNumber");

    // Points into the certificate: edits take effect there directly, and it must not be freed.
    X509_NAME* subject = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_NID(
              subject, NID_commonName, MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1, -1, 0),
          "X509_NAME_add_entry_by_NID");
    // The issuer name is copied now, so for a self-signed certificate the subject must already be
    // filled in.
    check(X509_set_issuer_name(cert.get(),
                               issuer != nullptr ? X509_get_subject_name(issuer) : subject),
          "X509_set_issuer_name");
    check(ASN1_TIME_set(X509_getm_notBefore(cert.get()), profile.notBefore), "ASN1_TIME_set");
    check(ASN1_TIME_set(X509_getm_notAfter(cert.get()), profile.notAfter), "ASN1_TIME_set");
    // Must come before the extensions, since the subject key identifier is a hash of this key.
    check(X509_set_pubkey(cert.get(), key), "X509_set_pubkey");

    X509V3_CTX context;
    // The extensions look up issuer and subject through this context; a self-signed certificate
    // stands in for its own issuer.
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert.get(), cert.get(), nullptr, nullptr,
                   0);
    addExtension(cert.get(), context, NID_basic_constraints,
                 profile.isCA ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(
        cert.get(), context, NID_key_usage,
        profile.isCA ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
    // The subject's identifier first: a self-signed certificate's authority identifier is it.
    addExtension(cert.get(), context, NID_subject_key_identifier, "hash");
    addExtension(cert.get(), context, NID_authority_key_identifier, "keyid:always");

    // Signing comes last, because the signature covers everything set above and a later change
    // would break it.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()), "X509_sign");
    return cert;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& name, TestKeyType keyType) {
    // One clock reading serves both certificates. The root runs from 24 hours ago to ten years
    // ahead, the signer from one hour ago to two years ahead, so the second span stays within the
    // first.
    const std::time_t now = std::time(nullptr);
    const EvpPkeyPtr rootKey = newKey(keyType);
    TestCertificates made;
    // The signer's validity lies inside the root's, as chain checks want it.
    made.root = makeCertificate({name + " Test Root CA", now - kDay, yearsAfter(now, 10), true},
                                rootKey.get(), nullptr, rootKey.get());
    made.signerKey = newKey(keyType);
    made.signer = makeCertificate({name + " Test Signer", now - kHour, yearsAfter(now, 2), false},
                                  made.signerKey.get(), made.root.get(), rootKey.get());
    return made;
}

}  // namespace notar2::cli
