/*
 * Turns a DER certificate into the plain values of a validation report. describeCertificate parses
 * the bytes with OpenSSL, then fills the facts through small helpers for names, times and
 * algorithms. The result owns copies of everything, so it outlives both the parsed certificate and
 * the caller's buffer.
 */
#include "certs/CertificateDescription.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include "xades/OpenSslHandles.h"

namespace notar2 {
namespace {

using BioPtr = OpenSslPtr<BIO, BIO_free_all>;

std::string nameText(const X509_NAME* name) {
    const BioPtr out(BIO_new(BIO_s_mem()));
    // Without the ESC_MSB flag, letters outside ASCII stay as they are instead of becoming
    // backslash escapes.
    if (!out ||
        X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return {};
    }
    char* data = nullptr;
    // The data still belongs to the BIO, so it is copied into a string before the BIO is freed.
    const long length = BIO_get_mem_data(out.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string hex(const unsigned char* bytes, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: the byte 0x3F gives "3", then "F".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string keyAlgorithm(const EVP_PKEY* key) {
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
        case EVP_PKEY_RSA_PSS:
            return "rsa";
        case EVP_PKEY_EC:
            return "ec";
        case EVP_PKEY_DSA:
            return "dsa";
        case EVP_PKEY_ED25519:
            return "ed25519";
        case EVP_PKEY_ED448:
            return "ed448";
        default:
            return "unknown";
    }
}

}  // namespace

std::optional<validation::UtcSeconds> asn1Seconds(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return std::nullopt;
    }
    // timegm reads the parts as UTC; mktime would shift them by the local time zone.
    return static_cast<validation::UtcSeconds>(timegm(&parts));
}

std::string policyDigestName(const char* openSslName) {
    std::string name = openSslName != nullptr ? openSslName : "";
    for (char& c : name) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // "SHA2-256" has become "sha2-256" here, and dropping its first five characters gives
    // "sha256". "sha3-256" does not match and stays whole.
    if (name.rfind("sha2-", 0) == 0) {
        name = "sha" + name.substr(5);  // OpenSSL's long names of SHA-2
    }
    return name;
}

std::optional<validation::CertificateFacts> describeCertificate(const unsigned char* der,
                                                                std::size_t length) {
    // d2i_X509 moves the pointer it is given, so a copy is passed; `der` must still point at the
    // start for the copy and the digest below.
    const unsigned char* at = der;
    const X509Ptr certificate(d2i_X509(nullptr, &at, static_cast<long>(length)));
    if (!certificate) {
        return std::nullopt;
    }
    validation::CertificateFacts facts;
    facts.der.assign(reinterpret_cast<const char*>(der), length);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(der, length, digest, &digestLength, EVP_sha256(), nullptr);
    facts.id = "C-" + hex(digest, digestLength);
    facts.subject = nameText(X509_get_subject_name(certificate.get()));
    facts.issuer = nameText(X509_get_issuer_name(certificate.get()));
    if (const BignumPtr serial{
            ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr)}) {
        // The text is allocated by OpenSSL and must go back through OPENSSL_free, which accepts
        // null.
        char* text = BN_bn2hex(serial.get());
        facts.serialNumber = text != nullptr ? text : "";
        OPENSSL_free(text);
    }
    // A time that cannot be read becomes 0, the start of 1970.
    facts.notBefore = asn1Seconds(X509_get0_notBefore(certificate.get())).value_or(0);
    facts.notAfter = asn1Seconds(X509_get0_notAfter(certificate.get())).value_or(0);
    if (const EVP_PKEY* key = X509_get0_pubkey(certificate.get())) {
        facts.keyAlgorithm = keyAlgorithm(key);
        facts.keyBits = EVP_PKEY_get_bits(key);
    }
    int digestNid = NID_undef;
    // Some algorithms, such as Ed25519, name no separate digest; signatureDigest then keeps its
    // initial value.
    if (X509_get_signature_info(certificate.get(), &digestNid, nullptr, nullptr, nullptr) == 1 &&
        digestNid != NID_undef) {
        facts.signatureDigest = policyDigestName(OBJ_nid2sn(digestNid));
    }
    return facts;
}

}  // namespace notar2
