/*
 * Turns the raw texts that XadesHandler collects from a signature into the facts a program shows.
 * XadesFactsReader owns the handler, and a scan has to feed it to the end before result() is asked
 * for anything. result() then decodes the Base64 texts, compares the ds:KeyInfo certificates with
 * SigningCertificateV2 and reads the time-stamp token through OpenSSL. A value that fails to
 * decode shows up as Binding::Unreadable or as a time-stamp with readable false. The signature and
 * the token are only read here, not verified.
 */
#include "notar2/XadesFacts.h"

#include <notar2/DocumentScan.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "XadesScan.h"

namespace notar2 {
namespace {

// Carries the OpenSSL free function in the type, so the pointers below need no deleter argument
// and release their object on every return path.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;
using Bytes = std::vector<unsigned char>;

// Base64 as XML carries it: line breaks and spaces anywhere.  Nothing for anything else.
std::optional<Bytes> decodeBase64(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        // The cast matters: isspace is undefined for negative values, which a plain char can hold
        // for bytes above 0x7F.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            clean.push_back(c);
        }
    }
    // Base64 comes in groups of four characters, so any other count is refused before decoding. A
    // text of nothing but spaces is refused too, which lets callers treat an absent value as
    // unreadable.
    if (clean.empty() || clean.size() % 4 != 0) {
        return std::nullopt;
    }
    // The decoder writes three bytes for each group of four characters, padding included: 8
    // characters need 6 bytes of room.
    Bytes out(clean.size() / 4 * 3);
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                        static_cast<int>(clean.size()));
    // A negative length reports a character outside the Base64 alphabet.
    if (length < 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    for (auto it = clean.rbegin(); it != clean.rend() && *it == '='; ++it) {
        ++padding;
    }
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// The digest an XML-Signature algorithm URI names by its fragment ("...#sha256").
const EVP_MD* digestOf(const std::string& uri) {
    const std::size_t hash = uri.rfind('#');
    if (hash == std::string::npos) {
        return nullptr;
    }
    const std::string name = uri.substr(hash + 1);
    // Only these exact, lower-case names are accepted. "...#sha256" gives SHA-256, while
    // "...#sha3-256" or a URI without '#' gives null, which bindingOfCertificate reports as
    // Unreadable.
    for (const char* known : {"sha1", "sha224", "sha256", "sha384", "sha512"}) {
        if (name == known) {
            return EVP_get_digestbyname(known);
        }
    }
    return nullptr;
}

// Encodes an OpenSSL object as DER with the i2d function given as a template argument. An empty
// result means that the encoding failed.
template <typename T, int (*Encode)(const T*, unsigned char**)>
Bytes der(const T* value) {
    // Starting from a null pointer makes the i2d function allocate the buffer itself. That buffer
    // is therefore copied and then released with OPENSSL_free.
    unsigned char* out = nullptr;
    const int length = Encode(value, &out);
    if (length <= 0) {
        return {};
    }
    Bytes bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

// The DER of IssuerSerial { issuer GeneralNames { directoryName }, serialNumber } for `cert`,
// as SigningCertificateV2 carries it.
Bytes issuerSerialOf(X509* cert) {
    GeneralNamesPtr names(GENERAL_NAMES_new());
    GENERAL_NAME* name = GENERAL_NAME_new();
    if (!names || name == nullptr) {
        GENERAL_NAME_free(name);
        return {};
    }
    name->type = GEN_DIRNAME;
    name->d.directoryName = X509_NAME_dup(X509_get_issuer_name(cert));
    // From here on the list owns the name, and GeneralNamesPtr frees both together.
    sk_GENERAL_NAME_push(names.get(), name);
    const Bytes issuer = der<GENERAL_NAMES, i2d_GENERAL_NAMES>(names.get());
    const Bytes serial = der<ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(cert));
    if (issuer.empty() || serial.empty()) {
        return {};
    }
    Bytes content = issuer;
    content.insert(content.end(), serial.begin(), serial.end());
    // The SEQUENCE header is written by hand around the two encoded parts: tag 0x30, then the
    // length, then the content.
    Bytes sequence = {0x30};
    const std::size_t length = content.size();
    // DER requires the shortest length form. Content of 90 bytes takes the single octet 5A.
    if (length < 0x80) {
        sequence.push_back(static_cast<unsigned char>(length));
    } else {
        Bytes octets;
        // The long form puts the most significant octet first, hence the insertion at the front.
        // For 300 bytes (0x012C) the loop adds 2C, then 01 before it; with the count octet 0x80 |
        // 2 the header becomes 30 82 01 2C.
        for (std::size_t rest = length; rest != 0; rest >>= 8) {
            octets.insert(octets.begin(), static_cast<unsigned char>(rest & 0xff));
        }
        sequence.push_back(static_cast<unsigned char>(0x80 | octets.size()));
        sequence.insert(sequence.end(), octets.begin(), octets.end());
    }
    sequence.insert(sequence.end(), content.begin(), content.end());
    return sequence;
}

// Whether SigningCertificateV2 names the certificate `certificate` (Base64).
XadesFacts::Binding bindingOfCertificate(const xades::XadesTexts& texts,
                                         const std::string& certificate) {
    const auto certDer = decodeBase64(certificate);
    const auto named = decodeBase64(texts.certDigestValue);
    const EVP_MD* md = digestOf(texts.certDigestMethod);
    // An unknown digest algorithm counts as unreadable, not as a mismatch, because no comparison
    // could be made.
    if (!certDer || !named || md == nullptr) {
        return XadesFacts::Binding::Unreadable;
    }
    // d2i_X509 advances the pointer it is given, so it gets a copy and the start of the data stays
    // available for the digest below.
    const unsigned char* p = certDer->data();
    const X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(certDer->size())));
    if (!cert) {
        return XadesFacts::Binding::Unreadable;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The digest covers the certificate's bytes as the document carries them, not a re-encoding of
    // the parsed object.
    if (EVP_Digest(certDer->data(), certDer->size(), digest, &digestLength, md, nullptr) != 1) {
        return XadesFacts::Binding::Unreadable;
    }
    if (Bytes(digest, digest + digestLength) != *named) {
        return XadesFacts::Binding::Differs;
    }
    // IssuerSerialV2 is optional: without it the digest alone decides. When present it has to
    // agree as well, byte for byte with the DER built from the certificate.
    if (!texts.issuerSerial.empty()) {
        const auto issuerSerial = decodeBase64(texts.issuerSerial);
        if (!issuerSerial) {
            return XadesFacts::Binding::Unreadable;
        }
        if (*issuerSerial != issuerSerialOf(cert.get())) {
            return XadesFacts::Binding::Differs;
        }
    }
    return XadesFacts::Binding::Matches;
}

// The engine verifies with the KeyInfo certificate that SigningCertificateV2 names, wherever
// it stands among them: one that matches is the binding.
XadesFacts::Binding bindingOf(const xades::XadesTexts& texts) {
    if (!texts.signingCertificate) {
        return XadesFacts::Binding::NotNamed;
    }
    if (texts.keyInfoCertificates.empty()) {
        return XadesFacts::Binding::NoKeyInfo;
    }
    // Stays Unreadable only if no certificate could be compared. One Differs outweighs the
    // unreadable ones, so Unreadable, Differs, Unreadable gives Differs, while a Matches ends the
    // loop at once.
    auto binding = XadesFacts::Binding::Unreadable;
    for (const std::string& certificate : texts.keyInfoCertificates) {
        const auto one = bindingOfCertificate(texts, certificate);
        if (one == XadesFacts::Binding::Matches) {
            return one;
        }
        if (one == XadesFacts::Binding::Differs) {
            binding = one;
        }
    }
    return binding;
}

// Gives the form "2026-12-15T17:45:01Z" for the ASN.1 time 20261215174501Z, or an empty string
// when the time is missing or malformed.
std::string isoTime(const ASN1_GENERALIZEDTIME* time) {
    std::tm parts{};
    // The null test has to come first: ASN1_TIME_to_tm takes a null time to mean the current time,
    // which would then be shown as the token's.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return std::string();
    }
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) != 0 ? text : "";
}

// Prints a name in RFC 2253 form through a memory BIO; empty on failure.
std::string rfc2253(const X509_NAME* name) {
    BIO* out = BIO_new(BIO_s_mem());
    if (out == nullptr) {
        return std::string();
    }
    std::string text;
    // Dropping ESC_MSB keeps non-ASCII letters as readable UTF-8 instead of escapes such as
    // \C3\BC.
    if (X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) >= 0) {
        char* data = nullptr;
        // The data still belongs to the BIO, so it must be copied before BIO_free.
        const long length = BIO_get_mem_data(out, &data);
        text.assign(data, static_cast<std::size_t>(length));
    }
    BIO_free(out);
    return text;
}

// The authority that signed the token: its certificate from the token, or else the name the
// token gives itself.
std::string authorityOf(PKCS7* token, TS_TST_INFO* info) {
    // Looks for the signers' certificates only among those inside the token, as no others are
    // passed. The result is null when they cannot be found there.
    STACK_OF(X509)* signers = PKCS7_get0_signers(token, nullptr, 0);
    std::string name;
    if (signers != nullptr && sk_X509_num(signers) > 0) {
        name = rfc2253(X509_get_subject_name(sk_X509_value(signers, 0)));
    }
    // Frees the list alone: the certificates in it belong to the token.
    sk_X509_free(signers);
    const GENERAL_NAME* tsa = TS_TST_INFO_get_tsa(info);
    if (name.empty() && tsa != nullptr && tsa->type == GEN_DIRNAME) {
        name = rfc2253(tsa->d.directoryName);
    }
    return name;
}

// Decodes in three steps, Base64, PKCS#7, then TSTInfo, and returns facts with readable still
// false at the first that fails.
TimestampFacts timestampOf(const std::string& encapsulated) {
    TimestampFacts facts;
    const auto tokenDer = decodeBase64(encapsulated);
    if (!tokenDer) {
        return facts;
    }
    const unsigned char* p = tokenDer->data();
    const Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, static_cast<long>(tokenDer->size())));
    const TstInfoPtr info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
    if (!info) {
        return facts;
    }
    facts.time = isoTime(TS_TST_INFO_get_time(info.get()));
    facts.authority = authorityOf(token.get(), info.get());
    // The time alone decides. A token without a usable authority name stays readable and is shown
    // as "(unnamed)".
    facts.readable = !facts.time.empty();
    return facts;
}

}  // namespace

// Tests the highest level first, since a signature with an archive time-stamp usually has the
// lower parts too. The mere presence of a time-stamp gives B-T, even when its token could not be
// decoded.
std::string XadesFacts::profileName() const {
    return archived         ? "XAdES B-LTA"
           : validationData ? "XAdES B-LT"
           : timestamp      ? "XAdES B-T"
                            : "XAdES B-B";
}

std::optional<XadesFacts> readXadesFacts(const std::string& path) {
    XadesFactsReader reader;
    return scanDocument(path, reader.handler()) ? reader.result() : std::nullopt;
}

XadesFactsReader::XadesFactsReader() : handler_(std::make_unique<xades::XadesHandler>()) {}

// Defined here, where XadesHandler is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
XadesFactsReader::~XadesFactsReader() = default;

// The reader keeps ownership, so it has to outlive the scan that uses this reference.
ScanHandler& XadesFactsReader::handler() { return *handler_; }

std::optional<XadesFacts> XadesFactsReader::result() const {
    const std::optional<xades::XadesTexts> texts = handler_->result();
    if (!texts) {
        return std::nullopt;
    }
    XadesFacts facts;
    facts.signingTime = texts->signingTime;
    facts.binding = bindingOf(*texts);
    facts.validationData = texts->validationData;
    facts.archived = texts->archiveTimestamp;
    if (texts->timestamp) {
        facts.timestamp = timestampOf(texts->encapsulatedTimestamp);
    }
    // Failed decodes leave entries in the thread's OpenSSL error queue, where later code could
    // mistake them for its own. This also drops entries queued before the call.
    ERR_clear_error();
    return facts;
}

// Gives three lines, and a fourth only when the signature has a time-stamp.
std::vector<std::string> describeXadesFacts(const XadesFacts& facts) {
    std::vector<std::string> lines;
    lines.push_back("profile: " + facts.profileName());
    lines.push_back("signing time: " +
                    (facts.signingTime.empty() ? std::string("(none)") : facts.signingTime));
    const char* binding = "";
    switch (facts.binding) {
        case XadesFacts::Binding::Matches:
            binding = "SigningCertificateV2 names the certificate that verified";
            break;
        case XadesFacts::Binding::Differs:
            binding = "SigningCertificateV2 names another certificate than the one that verified";
            break;
        case XadesFacts::Binding::NotNamed:
            binding = "not named (no SigningCertificateV2)";
            break;
        case XadesFacts::Binding::NoKeyInfo:
            binding = "the signature carries no certificate to compare with";
            break;
        case XadesFacts::Binding::Unreadable:
            binding = "SigningCertificateV2 cannot be read";
            break;
    }
    lines.push_back(std::string("signing certificate: ") + binding);
    if (facts.timestamp) {
        const TimestampFacts& stamp = *facts.timestamp;
        lines.push_back(!stamp.readable ? std::string("time-stamp: cannot be read")
                                        : "time-stamp: " + stamp.time + " from " +
                                              (stamp.authority.empty() ? std::string("(unnamed)")
                                                                       : stamp.authority));
    }
    return lines;
}

}  // namespace notar2
