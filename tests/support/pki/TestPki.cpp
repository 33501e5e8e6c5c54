/*
 * Creates keys, certificates and CRLs with OpenSSL and writes them into a folder tree that serves
 * as a certificate store. A CertificateSpec goes through makeCertificate, which finds a key, fills
 * in the fields, adds the extensions, signs, and parses the encoding again into a TestCertificate;
 * makeCrl does much the same for a CRL but returns the encoding. An issuer must be made before
 * what it signs and must hold a private key. Keys come from a pool shared by the whole process
 * unless a fresh one is asked for. Failures in OpenSSL surface as exceptions through check() and
 * fail().
 */
#include "TestPki.h"

#include "OpenSslPtr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace notar2::test {
namespace {

template <typename T, auto Free>
using Ptr = OpenSslPtr<T, Free>;

using AuthorityKeyIdPtr = Ptr<AUTHORITY_KEYID, AUTHORITY_KEYID_free>;
using BasicConstraintsPtr = Ptr<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>;
using BignumPtr = Ptr<BIGNUM, BN_free>;
using BioPtr = Ptr<BIO, BIO_free_all>;
using BitStringPtr = Ptr<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using CrlPtr = Ptr<X509_CRL, X509_CRL_free>;
using DistPointPtr = Ptr<DIST_POINT, DIST_POINT_free>;
using DistPointsPtr = Ptr<CRL_DIST_POINTS, CRL_DIST_POINTS_free>;
using ExtendedKeyUsagePtr = Ptr<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>;
using GeneralNamePtr = Ptr<GENERAL_NAME, GENERAL_NAME_free>;
using Ia5StringPtr = Ptr<ASN1_IA5STRING, ASN1_IA5STRING_free>;
using IntegerPtr = Ptr<ASN1_INTEGER, ASN1_INTEGER_free>;
using ObjectPtr = Ptr<ASN1_OBJECT, ASN1_OBJECT_free>;
using OctetStringPtr = Ptr<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>;
using RevokedPtr = Ptr<X509_REVOKED, X509_REVOKED_free>;
using TimePtr = Ptr<ASN1_TIME, ASN1_TIME_free>;
using X509Ptr = Ptr<X509, X509_free>;

// OPENSSL_free is a macro, so it cannot be a template argument of Ptr like the other free
// functions.
struct OpenSslFree {
    void operator()(char* p) const { OPENSSL_free(p); }
};
using OpenSslString = std::unique_ptr<char, OpenSslFree>;

// Throws with what OpenSSL queued about the failure.
[[noreturn]] void fail(const std::string& what) {
    std::string message = what;
    // Each call removes the oldest entry and returns 0 once the queue is empty. Draining it keeps
    // old errors out of the next failure's message.
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += "; ";
        message += text;
    }
    throw std::runtime_error(message);
}

// For OpenSSL calls that return 1, a length or a count on success and 0 or less on failure. A
// length of 0 therefore counts as an error.
void check(int result, const char* what) {
    if (result <= 0) {
        fail(what);
    }
}

// Hands the pointer back, so a call can be wrapped in place; ownership does not change.
template <typename T>
T* check(T* result, const char* what) {
    if (result == nullptr) {
        fail(what);
    }
    return result;
}

// Encodes in two passes: with a null output, i2d only reports the length, and the second call
// fills the buffer. That call moves its pointer past the written bytes, hence the separate `out`.
template <typename T, typename I2d>
std::vector<unsigned char> toDer(const T* object, I2d i2d, const char* what) {
    const int length = i2d(object, nullptr);
    check(length, what);
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    check(i2d(object, &out), what);
    return der;
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // `data` points into the BIO's own memory, so the text is copied out before the caller frees
    // the BIO.
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string hex(const unsigned char* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: 0xa7 becomes "a7".
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0f];
    }
    return text;
}

std::shared_ptr<X509> parseCertificate(const std::vector<unsigned char>& der) {
    const unsigned char* in = der.data();
    // d2i_X509 moves `in` forward, so it gets a local pointer rather than the vector's own.
    X509* cert = check(d2i_X509(nullptr, &in, static_cast<long>(der.size())), "d2i_X509");
    return std::shared_ptr<X509>(cert, X509_free);
}

std::shared_ptr<EVP_PKEY> newKey(const CertificateSpec& spec) {
    if (spec.ellipticKey) {
        EVP_PKEY* key = EVP_EC_gen(spec.curve.c_str());
        if (key == nullptr) {
            // The exception already names the cause; OpenSSL's queued errors are dropped so that a
            // later fail() does not report them.
            ERR_clear_error();
            throw std::invalid_argument("no elliptic curve is named \"" + spec.curve + "\"");
        }
        return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
    }
    if (spec.keyBits <= 0) {
        throw std::invalid_argument("key size must be positive");
    }
    return std::shared_ptr<EVP_PKEY>(
        check(EVP_RSA_gen(static_cast<unsigned>(spec.keyBits)), "EVP_RSA_gen"), EVP_PKEY_free);
}

// Picks the key for a certificate. Requests with the same key kind and common name share one
// pooled key, which saves slow key generation; freshKey bypasses the pool. The result is never
// knowingly the issuer's own key.
std::shared_ptr<EVP_PKEY> keyFor(const CertificateSpec& spec) {
    const EVP_PKEY* issuerKey = spec.issuer != nullptr ? spec.issuer->key() : nullptr;
    if (!spec.freshKey) {
        // Initialising OpenSSL first registers its exit handler before the pool exists, so
        // the pool's keys are freed while OpenSSL is still there.
        static const int initialised = OPENSSL_init_crypto(0, nullptr);
        static std::mutex mutex;
        static std::map<std::pair<std::string, std::string>, std::shared_ptr<EVP_PKEY>> pool;
        (void)initialised;

        // Held while a key is generated too, so two threads asking for the same entry cannot
        // create two different keys.
        const std::lock_guard<std::mutex> lock(mutex);
        // Part of the pool's key, so that one name can have, say, a 2048-bit RSA key and an
        // elliptic key side by side.
        const std::string kind = spec.ellipticKey ? spec.curve : std::to_string(spec.keyBits);
        auto& key = pool[{kind, spec.commonName}];
        if (!key) {
            key = newKey(spec);
        }
        // A certificate with the same name and key kind as its issuer would find the issuer's key
        // in the pool. It gets a new one below instead, which is not put into the pool.
        if (issuerKey == nullptr || EVP_PKEY_eq(key.get(), issuerKey) != 1) {
            return key;
        }
    }
    return newKey(spec);
}

IntegerPtr randomSerial() {
    // 16 random bytes with the top bit clear: positive, and unique in practice.
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes), "RAND_bytes");
    // Clearing the top bit keeps the number positive, and setting the lowest bit keeps the first
    // byte from being zero, so the serial always fills 16 bytes: 0x80 becomes 0x01 and 0xfe
    // becomes 0x7f.
    bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x01);
    BignumPtr value(check(BN_bin2bn(bytes, sizeof bytes, nullptr), "BN_bin2bn"));
    return IntegerPtr(check(BN_to_ASN1_INTEGER(value.get(), nullptr), "BN_to_ASN1_INTEGER"));
}

// serialHex wins over `serial`, and a `serial` of 0 with no serialHex asks for a random number.
IntegerPtr serialFor(const CertificateSpec& spec) {
    if (!spec.serialHex.empty()) {
        BIGNUM* parsed = nullptr;
        // BN_hex2bn stops at the first character that is not a hex digit and returns how many it
        // used: "12G4" gives 2, not 4, and is rejected below.
        const int digits = BN_hex2bn(&parsed, spec.serialHex.c_str());
        // Takes ownership before the check, so the number is freed when the check throws.
        BignumPtr value(parsed);
        if (digits <= 0 || static_cast<std::size_t>(digits) != spec.serialHex.size()) {
            throw std::invalid_argument("serialHex is not hexadecimal: " + spec.serialHex);
        }
        return IntegerPtr(check(BN_to_ASN1_INTEGER(value.get(), nullptr), "BN_to_ASN1_INTEGER"));
    }
    if (spec.serial == 0) {
        return randomSerial();
    }
    IntegerPtr serial(check(ASN1_INTEGER_new(), "ASN1_INTEGER_new"));
    check(ASN1_INTEGER_set(serial.get(), spec.serial), "ASN1_INTEGER_set");
    return serial;
}

// The identifier a certificate gives its key: its own extension when it has one, otherwise
// the SHA-1 of the public key, which is also how the certificates here make it.
OctetStringPtr keyIdentifier(X509* cert) {
    // Returns a new object that the caller owns, or null when the certificate has no such
    // extension.
    if (auto* own = static_cast<ASN1_OCTET_STRING*>(
            X509_get_ext_d2i(cert, NID_subject_key_identifier, nullptr, nullptr))) {
        return OctetStringPtr(own);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Reads the key stored in the certificate, so X509_set_pubkey must have been called first.
    check(X509_pubkey_digest(cert, EVP_sha1(), digest, &length), "X509_pubkey_digest");
    OctetStringPtr id(check(ASN1_OCTET_STRING_new(), "ASN1_OCTET_STRING_new"));
    check(ASN1_OCTET_STRING_set(id.get(), digest, static_cast<int>(length)),
          "ASN1_OCTET_STRING_set");
    return id;
}

AuthorityKeyIdPtr authorityKeyId(X509* issuer) {
    AuthorityKeyIdPtr id(check(AUTHORITY_KEYID_new(), "AUTHORITY_KEYID_new"));
    // The AUTHORITY_KEYID frees its keyid itself, so ownership moves into it.
    id->keyid = keyIdentifier(issuer).release();
    return id;
}

GeneralNamePtr uriName(const std::string& uri) {
    Ia5StringPtr text(check(ASN1_IA5STRING_new(), "ASN1_IA5STRING_new"));
    check(ASN1_STRING_set(text.get(), uri.data(), static_cast<int>(uri.size())), "ASN1_STRING_set");
    GeneralNamePtr name(check(GENERAL_NAME_new(), "GENERAL_NAME_new"));
    // A set0 function takes over the string, hence release().
    GENERAL_NAME_set0_value(name.get(), GEN_URI, text.release());
    return name;
}

// Each inner list becomes one distribution point whose URIs are alternative names for it: {{a, b},
// {c}} gives two points, the first with two names.
DistPointsPtr distributionPoints(const std::vector<std::vector<std::string>>& points) {
    DistPointsPtr all(check(sk_DIST_POINT_new_null(), "sk_DIST_POINT_new_null"));
    for (const auto& uris : points) {
        DistPointPtr point(check(DIST_POINT_new(), "DIST_POINT_new"));
        point->distpoint = check(DIST_POINT_NAME_new(), "DIST_POINT_NAME_new");
        point->distpoint->type = 0;  // fullName
        GENERAL_NAMES* names = check(GENERAL_NAMES_new(), "GENERAL_NAMES_new");
        // From here the names belong to `point`, which frees them if a later step throws.
        point->distpoint->name.fullname = names;
        for (const auto& uri : uris) {
            GeneralNamePtr name = uriName(uri);
            check(sk_GENERAL_NAME_push(names, name.get()), "sk_GENERAL_NAME_push");
            // Released only after the push succeeded; on a failed push the smart pointer still
            // frees the name. The point below and the usages in the next function follow the same
            // pattern.
            name.release();
        }
        check(sk_DIST_POINT_push(all.get(), point.get()), "sk_DIST_POINT_push");
        point.release();
    }
    return all;
}

ExtendedKeyUsagePtr extendedKeyUsages(const std::vector<std::string>& names) {
    ExtendedKeyUsagePtr usages(check(sk_ASN1_OBJECT_new_null(), "sk_ASN1_OBJECT_new_null"));
    for (const auto& name : names) {
        // With 0 as the last argument, OpenSSL names are accepted as well as dotted numbers:
        // "serverAuth" or "1.3.6.1.5.5.7.3.1".
        ObjectPtr object(OBJ_txt2obj(name.c_str(), 0));
        if (!object) {
            ERR_clear_error();
            throw std::invalid_argument("unknown extended key usage: " + name);
        }
        check(sk_ASN1_OBJECT_push(usages.get(), object.get()), "sk_ASN1_OBJECT_push");
        object.release();
    }
    return usages;
}

// Needs the public key to be set already, because the key identifiers are computed from it, and
// must run before signing, because the signature covers the extensions. For a self-signed
// certificate `issuer` and `cert` are the same object.
void addExtensions(X509* cert, X509* issuer, const CertificateSpec& spec) {
    BasicConstraintsPtr constraints(check(BASIC_CONSTRAINTS_new(), "BASIC_CONSTRAINTS_new"));
    // 0xff is how ASN.1 DER encodes a true boolean.
    constraints->ca = spec.isCA ? 0xff : 0;
    // The argument after the value is the critical flag: 1 here and for keyUsage, 0 for the key
    // identifiers.
    check(X509_add1_ext_i2d(cert, NID_basic_constraints, constraints.get(), 1, X509V3_ADD_DEFAULT),
          "basicConstraints");

    BitStringPtr usage(check(ASN1_BIT_STRING_new(), "ASN1_BIT_STRING_new"));
    // Bit numbers of keyUsage: 0 digitalSignature, 1 nonRepudiation, 5 keyCertSign, 6 cRLSign.
    for (const int bit : spec.isCA ? std::vector<int>{5, 6} : std::vector<int>{0, 1}) {
        // Bit 0 is the highest bit of the first byte, so a CA gets 0x06 and an end certificate
        // 0xc0.
        check(ASN1_BIT_STRING_set_bit(usage.get(), bit, 1), "ASN1_BIT_STRING_set_bit");
    }
    check(X509_add1_ext_i2d(cert, NID_key_usage, usage.get(), 1, X509V3_ADD_DEFAULT), "keyUsage");

    // The subject's identifier first: a self-signed certificate is its own issuer.
    OctetStringPtr subjectId = keyIdentifier(cert);
    check(
        X509_add1_ext_i2d(cert, NID_subject_key_identifier, subjectId.get(), 0, X509V3_ADD_DEFAULT),
        "subjectKeyIdentifier");
    AuthorityKeyIdPtr authorityId = authorityKeyId(issuer);
    check(X509_add1_ext_i2d(cert, NID_authority_key_identifier, authorityId.get(), 0,
                            X509V3_ADD_DEFAULT),
          "authorityKeyIdentifier");

    if (!spec.extendedKeyUsages.empty()) {
        ExtendedKeyUsagePtr usages = extendedKeyUsages(spec.extendedKeyUsages);
        check(X509_add1_ext_i2d(cert, NID_ext_key_usage, usages.get(),
                                spec.criticalExtendedKeyUsage ? 1 : 0, X509V3_ADD_DEFAULT),
              "extendedKeyUsage");
    }
    if (!spec.crlDistributionPoints.empty()) {
        DistPointsPtr points = distributionPoints(spec.crlDistributionPoints);
        check(X509_add1_ext_i2d(cert, NID_crl_distribution_points, points.get(), 0,
                                X509V3_ADD_DEFAULT),
              "crlDistributionPoints");
    }
}

void requireSigner(const TestCertificate* signer, const std::string& what) {
    // A null signer passes: for a certificate it means self-signed, and makeCrl has ruled it out
    // before calling. A certificate made from a public key alone fails here, since it carries no
    // private key.
    if (signer != nullptr && (signer->x509() == nullptr || signer->key() == nullptr)) {
        throw std::invalid_argument("the issuer of " + what + " has no private key");
    }
}

// The signature value is the last element of a signed structure, so its last byte is the
// last byte of the encoding.
void corruptSignature(std::vector<unsigned char>& der) { der.back() ^= 0x01; }

// Creates or truncates `path` with exactly `mode`, whatever the umask.
void writeFile(const std::filesystem::path& path, const void* data, std::size_t size, mode_t mode) {
    // The mode given to open is reduced by the umask and ignored for a file that exists already,
    // which is why fchmod follows.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Done before the first byte is written, so a private key never lies in the file under a wider
    // mode.
    if (::fchmod(fd, mode) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot chmod " + path.string());
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than offered or be interrupted by a signal, so the loop goes
        // on from where the last call stopped.
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(),
                                    "cannot write " + path.string());
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void makePrivateDirectory(const std::filesystem::path& path) {
    // A folder that exists keeps its permissions. addRaw comes through here for each file, so a
    // mode that a test has set on a folder is not reset.
    if (!std::filesystem::is_directory(path)) {
        std::filesystem::create_directories(path);
        // Only the last folder gets mode 0700; parents created on the way keep their default
        // modes.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
}

}  // namespace

TestCertificate::TestCertificate(std::shared_ptr<X509> x509, std::shared_ptr<EVP_PKEY> key)
    : x509_(std::move(x509)), key_(std::move(key)) {}

std::string TestCertificate::pem() const {
    if (!x509_) {
        return {};
    }
    BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    check(PEM_write_bio_X509(bio.get(), x509_.get()), "PEM_write_bio_X509");
    return bioText(bio.get());
}

std::vector<unsigned char> TestCertificate::der() const {
    if (!x509_) {
        return {};
    }
    return toDer(x509_.get(), i2d_X509, "i2d_X509");
}

std::string TestCertificate::keyPem() const {
    if (!key_) {
        return {};
    }
    BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    // No cipher and no password are given, so the key is written as unencrypted PKCS#8.
    check(
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PKCS8PrivateKey");
    return bioText(bio.get());
}

std::string TestCertificate::thumbprintHex() const {
    if (!x509_) {
        return {};
    }
    const std::vector<unsigned char> encoded = der();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The thumbprint is the SHA-1 of the whole DER encoding, signature included, so a corrupted
    // signature changes it as well.
    check(EVP_Digest(encoded.data(), encoded.size(), digest, &length, EVP_sha1(), nullptr),
          "EVP_Digest");
    return hex(digest, length);
}

std::string TestCertificate::base64Der() const {
    const std::vector<unsigned char> encoded = der();
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // appends: 10 bytes need 16 + 1. The resize below drops the NUL.
    std::string text(4 * ((encoded.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       encoded.data(), static_cast<int>(encoded.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string TestCertificate::commonName() const {
    if (!x509_) {
        return {};
    }
    const X509_NAME* subject = X509_get_subject_name(x509_.get());
    // Starting from -1 searches from the beginning, so with several common names the first one
    // counts.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return {};
    }
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    check(length, "ASN1_STRING_to_UTF8");
    const OpenSslString owned(reinterpret_cast<char*>(utf8));
    return std::string(owned.get(), static_cast<std::size_t>(length));
}

std::string TestCertificate::serialDecimal() const {
    if (!x509_) {
        return {};
    }
    // Goes through a BIGNUM because a 16-byte serial does not fit a built-in integer.
    const BignumPtr value(check(ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509_.get()), nullptr),
                                "ASN1_INTEGER_to_BN"));
    const OpenSslString text(check(BN_bn2dec(value.get()), "BN_bn2dec"));
    return text.get();
}

// Builds and signs one certificate. Without an issuer it signs itself; with one, the issuer's
// subject and key are used. The signature must come after every other field and extension, and
// corruption only after the signature.
TestCertificate makeCertificate(const CertificateSpec& spec) {
    requireSigner(spec.issuer, "\"" + spec.commonName + "\"");
    if (spec.publicKey && spec.issuer == nullptr) {
        // Without its private key the certificate cannot sign itself.
        throw std::invalid_argument("\"" + spec.commonName +
                                    "\" has a public key only and needs an issuer");
    }
    // A supplied public key replaces the key settings of the spec.
    std::shared_ptr<EVP_PKEY> key = spec.publicKey ? spec.publicKey : keyFor(spec);

    X509Ptr cert(check(X509_new(), "X509_new"));
    check(X509_set_version(cert.get(), X509_VERSION_3), "X509_set_version");
    const IntegerPtr serial = serialFor(spec);
    check(X509_set_serialNumber(cert.get(), serial.get()), "X509_set_serialNumber");

    X509_NAME* subject = X509_get_subject_name(cert.get());
    // An empty common name leaves the subject without entries.
    if (!spec.commonName.empty()) {
        check(X509_NAME_add_entry_by_txt(
                  subject, "CN", MBSTRING_UTF8,
                  reinterpret_cast<const unsigned char*>(spec.commonName.c_str()),
                  static_cast<int>(spec.commonName.size()), -1, 0),
              "X509_NAME_add_entry_by_txt");
    }
    // For a self-signed certificate this is the certificate being built, so its subject must be
    // complete before the issuer name is copied from it below.
    X509* issuer = spec.issuer != nullptr ? spec.issuer->x509() : cert.get();
    EVP_PKEY* signingKey = spec.issuer != nullptr ? spec.issuer->key() : key.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)), "X509_set_issuer_name");
    // Offsets are seconds from now; a negative one lies in the past.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.notBeforeOffset),
          "X509_gmtime_adj");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.notAfterOffset), "X509_gmtime_adj");
    check(X509_set_pubkey(cert.get(), key.get()), "X509_set_pubkey");

    addExtensions(cert.get(), issuer, spec);
    check(X509_sign(cert.get(), signingKey, EVP_sha256()), "X509_sign");

    std::vector<unsigned char> der = toDer(cert.get(), i2d_X509, "i2d_X509");
    // Changes a bit inside the signature value only, so the lengths stay right and the damaged
    // certificate still parses.
    if (spec.corruptSignature) {
        corruptSignature(der);
    }
    // Handed out as parsed from its encoding, like any certificate the toolkit reads.
    if (spec.publicKey) {
        // The result then has no private key, and requireSigner refuses it as an issuer.
        key.reset();
    }
    return TestCertificate(parseCertificate(der), std::move(key));
}

// Builds a signed CRL and returns its DER encoding. Only serial numbers go into the entries;
// whether a listed certificate really came from this issuer is not checked.
std::vector<unsigned char> makeCrl(const CrlSpec& spec) {
    if (spec.issuer == nullptr) {
        throw std::invalid_argument("a CRL needs an issuer");
    }
    requireSigner(spec.issuer, "a CRL");
    X509* issuer = spec.issuer->x509();

    CrlPtr crl(check(X509_CRL_new(), "X509_CRL_new"));
    // CRL extensions, which are added below, exist only from version 2 on.
    check(X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2), "X509_CRL_set_version");
    check(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer)),
          "X509_CRL_set_issuer_name");
    // With a null first argument X509_gmtime_adj allocates a new time. The set1 calls below copy
    // it, so it is still freed here.
    const TimePtr thisUpdate(check(X509_gmtime_adj(nullptr, spec.thisUpdateOffset), "thisUpdate"));
    const TimePtr nextUpdate(check(X509_gmtime_adj(nullptr, spec.nextUpdateOffset), "nextUpdate"));
    check(X509_CRL_set1_lastUpdate(crl.get(), thisUpdate.get()), "X509_CRL_set1_lastUpdate");
    check(X509_CRL_set1_nextUpdate(crl.get(), nextUpdate.get()), "X509_CRL_set1_nextUpdate");

    for (const TestCertificate* revoked : spec.revoked) {
        if (revoked == nullptr || revoked->x509() == nullptr) {
            throw std::invalid_argument("a revoked entry has no certificate");
        }
        RevokedPtr entry(check(X509_REVOKED_new(), "X509_REVOKED_new"));
        check(X509_REVOKED_set_serialNumber(entry.get(), X509_get_serialNumber(revoked->x509())),
              "X509_REVOKED_set_serialNumber");
        // Every entry is dated to the CRL's own thisUpdate.
        check(X509_REVOKED_set_revocationDate(entry.get(), thisUpdate.get()),
              "X509_REVOKED_set_revocationDate");
        check(X509_CRL_add0_revoked(crl.get(), entry.get()), "X509_CRL_add0_revoked");
        // The CRL owns the entry once add0 has succeeded.
        entry.release();
    }

    IntegerPtr number(check(ASN1_INTEGER_new(), "ASN1_INTEGER_new"));
    check(ASN1_INTEGER_set(number.get(), spec.crlNumber), "ASN1_INTEGER_set");
    check(X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, number.get(), 0, X509V3_ADD_DEFAULT),
          "crlNumber");
    AuthorityKeyIdPtr authorityId = authorityKeyId(issuer);
    check(X509_CRL_add1_ext_i2d(crl.get(), NID_authority_key_identifier, authorityId.get(), 0,
                                X509V3_ADD_DEFAULT),
          "authorityKeyIdentifier");

    // Sorting changes the order of the entries, which the signature covers, so it has to happen
    // before signing.
    check(X509_CRL_sort(crl.get()), "X509_CRL_sort");
    check(X509_CRL_sign(crl.get(), spec.issuer->key(), EVP_sha256()), "X509_CRL_sign");

    std::vector<unsigned char> der = toDer(crl.get(), i2d_X509_CRL, "i2d_X509_CRL");
    if (spec.corruptSignature) {
        corruptSignature(der);
    }
    return der;
}

// Parses the DER and writes it again as PEM, so bytes that are no CRL throw. The signature is not
// verified, which lets a deliberately corrupted CRL through.
std::string crlPem(const std::vector<unsigned char>& der) {
    const unsigned char* in = der.data();
    const CrlPtr crl(
        check(d2i_X509_CRL(nullptr, &in, static_cast<long>(der.size())), "d2i_X509_CRL"));
    BioPtr bio(check(BIO_new(BIO_s_mem()), "BIO_new"));
    check(PEM_write_bio_X509_CRL(bio.get(), crl.get()), "PEM_write_bio_X509_CRL");
    return bioText(bio.get());
}

TestStore::TestStore(std::filesystem::path root) : root_(std::move(root)) {
    makePrivateDirectory(root_);
    for (const char* folder : {"MY", "CA", "ROOT"}) {
        makePrivateDirectory(root_ / folder);
    }
}

std::filesystem::path TestStore::addToMy(const TestCertificate& cert, const std::string& name,
                                         bool withKey) {
    std::string content = cert.pem();
    if (withKey) {
        // The key follows the certificate in the same file. For a certificate without a key,
        // keyPem() is empty and nothing is added.
        content += cert.keyPem();
    }
    return addRaw("MY", name + ".pem", content);
}

std::filesystem::path TestStore::addToCa(const TestCertificate& cert, const std::string& name,
                                         bool asDer) {
    if (asDer) {
        const std::vector<unsigned char> der = cert.der();
        return addRaw("CA", name + ".der", std::string(der.begin(), der.end()));
    }
    return addRaw("CA", name + ".pem", cert.pem());
}

std::filesystem::path TestStore::addToRoot(const TestCertificate& cert, const std::string& name) {
    return addRaw("ROOT", name + ".pem", cert.pem());
}

std::filesystem::path TestStore::addCrl(const std::vector<unsigned char>& der,
                                        const std::string& name) {
    return addRaw("CA", name + ".crl", std::string(der.begin(), der.end()));
}

std::filesystem::path TestStore::addRaw(const std::string& folder, const std::string& fileName,
                                        const std::string& bytes) {
    const std::filesystem::path directory = root_ / folder;
    // `folder` may be one the constructor did not create, or one a test has removed.
    makePrivateDirectory(directory);
    const std::filesystem::path path = directory / fileName;
    // Files in "MY" may hold private keys, so only the owner may read them.
    writeFile(path, bytes.data(), bytes.size(), folder == "MY" ? 0600 : 0644);
    return path;
}

namespace {

CertificateSpec rootRequest() {
    CertificateSpec spec;
    spec.commonName = TestHierarchy::kRootName;
    spec.isCA = true;
    // Starts a day before the intermediate and ends five years after it, so the intermediate's
    // validity lies within the root's.
    spec.notBeforeOffset = -2 * kDay;
    spec.notAfterOffset = 10 * kYear;
    return spec;
}

CertificateSpec intermediateRequest(const TestCertificate& root, const std::string& crlUrl) {
    CertificateSpec spec;
    spec.commonName = TestHierarchy::kIntermediateName;
    // Only the address is stored, so `root` must live until the request has been used.
    spec.issuer = &root;
    spec.isCA = true;
    spec.notBeforeOffset = -kDay;
    spec.notAfterOffset = 5 * kYear;
    if (!crlUrl.empty()) {
        // One distribution point with a single URI; an empty URL leaves the extension out.
        spec.crlDistributionPoints = {{crlUrl}};
    }
    return spec;
}

}  // namespace

CertificateSpec named(std::string commonName) {
    CertificateSpec spec;
    spec.commonName = std::move(commonName);
    return spec;
}

// Takes and returns the spec by value, as the next two helpers do, so calls can be nested:
// validFor(named("x"), -kDay, kDay) leaves the caller's objects unchanged.
CertificateSpec validFor(CertificateSpec spec, long notBeforeOffset, long notAfterOffset) {
    spec.notBeforeOffset = notBeforeOffset;
    spec.notAfterOffset = notAfterOffset;
    return spec;
}

CertificateSpec withPoints(CertificateSpec spec,
                           std::vector<std::vector<std::string>> crlDistributionPoints) {
    spec.crlDistributionPoints = std::move(crlDistributionPoints);
    return spec;
}

CertificateSpec withEllipticKey(CertificateSpec spec, std::string curve) {
    spec.ellipticKey = true;
    spec.curve = std::move(curve);
    return spec;
}

CrlSpec crlOf(const TestCertificate& issuer, std::vector<const TestCertificate*> revoked) {
    CrlSpec spec;
    // The spec keeps pointers to the issuer and the revoked certificates; they must outlive the
    // makeCrl call.
    spec.issuer = &issuer;
    spec.revoked = std::move(revoked);
    return spec;
}

// The intermediate is signed with the root's key, so the root has to be initialised first.
TestHierarchy::TestHierarchy(const std::string& intermediateCrlUrl)
    : root(makeCertificate(rootRequest())),
      intermediate(makeCertificate(intermediateRequest(root, intermediateCrlUrl))) {}

TestCertificate TestHierarchy::issue(CertificateSpec spec) const {
    // Replaces whatever issuer the caller had set.
    spec.issuer = &intermediate;
    return makeCertificate(spec);
}

void TestHierarchy::install(TestStore& store) const {
    store.addToRoot(root, "root");
    store.addToCa(intermediate, "intermediate");
}

}  // namespace notar2::test
