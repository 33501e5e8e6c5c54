/*
 * Turns the bytes of files into OpenSSL objects, and those objects back into DER. A file is read
 * whole into memory that is wiped later, sniffed as PEM or DER, and decoded into owning handles;
 * content that does not decode ends as an empty result or a state value, not as an exception.
 * PKCS#12 takes two steps: the container is decoded first and opened with a passphrase afterwards.
 * The second step reads OpenSSL's error queue to tell a wrong passphrase from other failures, so
 * the decoding functions clear what they queued before they return.
 */
#include "StoreFiles.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12err.h>
#include <openssl/provider.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace notar2::cli {
namespace {

// unique_ptr calls its deleter just for a non-null pointer, so a failed fopen never reaches
// fclose, which does not accept null.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ProviderUnloader {
    void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
using Pkcs8InfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslFree<PKCS8_PRIV_KEY_INFO_free>>;

// One block of PEM text as OpenSSL hands it out; the data may be a key.
struct PemBlock {
    // PEM_read_bio allocates all three buffers and leaves freeing them to the caller, hence the
    // destructor and the deleted copies: a copy would free them twice.
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;

    PemBlock() = default;
    PemBlock(const PemBlock&) = delete;
    PemBlock& operator=(const PemBlock&) = delete;
    ~PemBlock() {
        OPENSSL_free(name);
        OPENSSL_free(header);
        // The length also says how many bytes to wipe, so it must stay the one that came with
        // data. After a failed read the pointers are null and the length is 0, which these calls
        // accept.
        OPENSSL_clear_free(data, static_cast<std::size_t>(length));
    }
};

// Searches the whole content, not just its start, because PEM files may carry explanatory text
// before the first block.
bool looksLikePem(const SecretBytes& content) {
    static constexpr char kBegin[] = "-----BEGIN ";
    const auto* begin = reinterpret_cast<const char*>(content.data());
    const auto* end = begin + content.size();
    // The array ends in a zero byte that is no part of the marker: 12 bytes less one leave the 11
    // characters to find.
    return std::search(begin, end, kBegin, kBegin + sizeof kBegin - 1) != end;
}

// The BIO reads straight from the memory of the content without copying it, so the content must
// outlive the BIO.
BioPtr memoryBio(const SecretBytes& content) {
    return BioPtr(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first: without it the subtraction below would wrap around for a text
    // shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Adds what one block holds to the file's result. Blocks of other kinds, and certificates that do
// not decode, are passed over. The first key block settles keyState whatever comes of it, so later
// key blocks are ignored even when the first was encrypted or unreadable.
void readPemBlock(const PemBlock& block, CertificateFile& file) {
    const std::string kind = block.name;
    const unsigned char* cursor = block.data;
    if (kind == "CERTIFICATE" || kind == "X509 CERTIFICATE") {
        if (X509* cert = d2i_X509(nullptr, &cursor, block.length)) {
            file.certificates.emplace_back(cert);
        }
    } else if (kind == "TRUSTED CERTIFICATE") {
        // This kind of block has OpenSSL's trust settings after the certificate, which the AUX
        // decoder reads along with it.
        if (X509* cert = d2i_X509_AUX(nullptr, &cursor, block.length)) {
            file.certificates.emplace_back(cert);
        }
    } else if (endsWith(kind, "PRIVATE KEY") && file.keyState == KeyState::None) {
        // Old-style PEM keys say they are encrypted in a header; PKCS#8 ones in their name.
        const bool encrypted =
            kind == "ENCRYPTED PRIVATE KEY" ||
            (block.header != nullptr && std::strstr(block.header, "ENCRYPTED") != nullptr);
        if (encrypted) {
            // No decoding is tried, so privateKey stays null and the state alone tells the caller
            // that a key is there.
            file.keyState = KeyState::Encrypted;
            return;
        }
        // Works out the key type from the DER itself, so that "RSA PRIVATE KEY", "EC PRIVATE KEY"
        // and plain "PRIVATE KEY" can share this path.
        file.privateKey.reset(d2i_AutoPrivateKey(nullptr, &cursor, block.length));
        file.keyState = file.privateKey ? KeyState::Read : KeyState::Unreadable;
    }
}

// Encodes in two passes: the first call has no output and just measures, the second writes into a
// buffer of that size. An empty vector means the object could not be encoded.
template <typename T, typename I2d>
std::vector<unsigned char> toDer(T* object, I2d i2d) {
    const int length = i2d(object, nullptr);
    if (length <= 0) {
        return {};
    }
    std::vector<unsigned char> der(static_cast<std::size_t>(length));
    // The encoder moves this pointer past the bytes it wrote, so it gets a variable of its own.
    unsigned char* out = der.data();
    i2d(object, &out);
    return der;
}

// True when the queued errors say the passphrase did not match the file's MAC.
bool macMismatchQueued() {
    bool mismatch = false;
    // Empties the queue to its end instead of stopping at the match, so that nothing stale is left
    // for the next attempt.
    while (const unsigned long code = ERR_get_error()) {
        mismatch = mismatch || (ERR_GET_LIB(code) == ERR_LIB_PKCS12 &&
                                ERR_GET_REASON(code) == PKCS12_R_MAC_VERIFY_FAILURE);
    }
    return mismatch;
}

// Touches contents on success alone. On failure the reason stays queued, because openPkcs12 looks
// at it through macMismatchQueued.
bool parseInto(PKCS12* p12, const std::string& passphrase, Pkcs12Contents& contents) {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (PKCS12_parse(p12, passphrase.c_str(), &key, &cert, &others) != 1) {
        return false;
    }
    contents.privateKey.reset(key);
    contents.certificate.reset(cert);
    const X509StackPtr chain(others);
    // Shifting takes a certificate out of the stack and so hands its ownership over, in the order
    // of the stack; the stack's deleter frees whatever is still in it. The stack may be null when
    // the file has no further certificates.
    while (chain && sk_X509_num(chain.get()) > 0) {
        contents.others.emplace_back(sk_X509_shift(chain.get()));
    }
    return true;
}

}  // namespace

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    // Wiping on self-assignment would destroy the very bytes to keep. Otherwise the old bytes must
    // be wiped first, since the vector's move may release their memory.
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

// OPENSSL_cleanse is not optimised away, as a memset right before the memory is freed could be.
void SecretBytes::wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

void SecretBytes::append(const unsigned char* data, std::size_t length) {
    // Grows by hand, because the vector's own reallocation would free the old buffer with the
    // bytes still in it. Capacity at least doubles: full at 8192 with 4096 more to come, it goes
    // to max(16384, 12288) = 16384.
    if (bytes_.size() + length > bytes_.capacity()) {
        std::vector<unsigned char> bigger;
        bigger.reserve(std::max(2 * bytes_.capacity(), bytes_.size() + length));
        bigger.assign(bytes_.begin(), bytes_.end());
        // The old buffer is wiped while bytes_ still owns it; after the swap, bigger frees it. The
        // insert below then fits without reallocating.
        wipe();
        bytes_.swap(bigger);
    }
    bytes_.insert(bytes_.end(), data, data + length);
}

std::optional<SecretBytes> readFileBytes(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    SecretBytes content;
    unsigned char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, n);
    }
    // The stack buffer still holds pieces of the file, which may be a key.
    OPENSSL_cleanse(buffer, sizeof buffer);
    // fread returns 0 at the end and on an error alike; this tells them apart. An empty file is no
    // error and yields empty content.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return content;
}

CertificateFile parseCertificateFile(const SecretBytes& content) {
    CertificateFile file;
    if (content.size() == 0) {
        return file;
    }
    if (!looksLikePem(content)) {
        const auto length = static_cast<long>(content.size());
        const unsigned char* cursor = content.data();
        X509Ptr cert(d2i_X509(nullptr, &cursor, length));
        // The certificate must fill the content to its last byte; with anything after it, the
        // content is tried as a key instead.
        if (cert && cursor == content.data() + content.size()) {
            file.certificates.push_back(std::move(cert));
        } else {
            // The first attempt may have moved the cursor, so the second starts over.
            cursor = content.data();
            file.privateKey.reset(d2i_AutoPrivateKey(nullptr, &cursor, length));
            // Unlike PEM, DER has no label saying that a key was meant, so a failure here counts
            // as no key, not as an unreadable one.
            file.keyState = file.privateKey ? KeyState::Read : KeyState::None;
        }
        ERR_clear_error();
        return file;
    }
    const BioPtr bio = memoryBio(content);
    for (;;) {
        // A new block each round, so that one block's data is wiped and freed before the next is
        // read.
        PemBlock block;
        // Fails at the end of the text and on a malformed block alike; what was collected before
        // that is kept.
        if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.length) != 1) {
            break;
        }
        readPemBlock(block, file);
    }
    // The end of the text is queued as an error too.
    ERR_clear_error();
    return file;
}

X509CrlPtr parseCrl(const SecretBytes& content) {
    X509CrlPtr crl;
    if (content.size() == 0) {
        return crl;
    }
    if (looksLikePem(content)) {
        const BioPtr bio = memoryBio(content);
        // Passes over blocks of other kinds and takes the first CRL it finds.
        crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    } else {
        const unsigned char* cursor = content.data();
        crl.reset(d2i_X509_CRL(nullptr, &cursor, static_cast<long>(content.size())));
    }
    ERR_clear_error();
    return crl;
}

SecretBytes pkcs8Der(EVP_PKEY* key) {
    const Pkcs8InfoPtr info(EVP_PKEY2PKCS8(key));
    // A key that cannot be converted gives length 0 and so an empty result, which callers must
    // check for.
    const int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : 0;
    if (length <= 0) {
        return SecretBytes();
    }
    SecretBytes der(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    i2d_PKCS8_PRIV_KEY_INFO(info.get(), &out);
    return der;
}

std::vector<unsigned char> certificateDer(X509* cert) { return toDer(cert, i2d_X509); }

std::vector<unsigned char> crlDer(X509_CRL* crl) { return toDer(crl, i2d_X509_CRL); }

std::string displayName(const X509_NAME* name) {
    if (name == nullptr || X509_NAME_entry_count(name) == 0) {
        return std::string();
    }
    // The -1 starts the search before the first entry; a negative result means that there is no
    // common name.
    int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index < 0) {
        index = 0;
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // Converts from whichever string type the certificate uses into a buffer that must be released
    // with OPENSSL_free. On failure the length is negative and the text stays empty.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    std::string text;
    if (length > 0) {
        text.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    }
    OPENSSL_free(utf8);
    return text;
}

// Certificate times are in UTC, hence timegm and not mktime, which would apply the local time
// zone. A null or unparsable time gives 0, the same value as the start of 1970.
int64_t unixTime(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return 0;
    }
    return static_cast<int64_t>(timegm(&parts));
}

// OpenSSL sets this flag by comparing names and key identifiers; no signature is verified here.
bool isSelfSigned(X509* cert) { return (X509_get_extension_flags(cert) & EXFLAG_SS) != 0; }

Pkcs12Ptr parsePkcs12(const SecretBytes& content) {
    const unsigned char* cursor = content.data();
    Pkcs12Ptr p12(content.size() != 0
                      ? d2i_PKCS12(nullptr, &cursor, static_cast<long>(content.size()))
                      : nullptr);
    ERR_clear_error();
    return p12;
}

// An empty passphrase has two encodings in PKCS#12, no bytes at all or just a terminator, and
// tools differ in which they use, so both are tried. A file without a MAC gives false, as nothing
// could confirm the guess.
bool opensWithoutPassphrase(PKCS12* p12) {
    const bool opens = PKCS12_mac_present(p12) == 1 && (PKCS12_verify_mac(p12, nullptr, 0) == 1 ||
                                                        PKCS12_verify_mac(p12, "", 0) == 1);
    ERR_clear_error();
    return opens;
}

Pkcs12Status openPkcs12(PKCS12* p12, const std::string& passphrase, Pkcs12Contents& contents) {
    if (parseInto(p12, passphrase, contents)) {
        return Pkcs12Status::Opened;
    }
    // More ciphers cannot mend a wrong passphrase, so this case returns before the legacy provider
    // is loaded.
    if (macMismatchQueued()) {
        return Pkcs12Status::WrongPassphrase;
    }
    // Only now, and only for this: the legacy ciphers are no choice for anything new.
    const std::unique_ptr<OSSL_PROVIDER, ProviderUnloader> legacy(
        OSSL_PROVIDER_try_load(nullptr, "legacy", 1));
    // The provider stays loaded until this function returns. The 1 in the call above keeps
    // OpenSSL's default provider available beside it.
    const bool opened = legacy && parseInto(p12, passphrase, contents);
    ERR_clear_error();
    return opened ? Pkcs12Status::Opened : Pkcs12Status::Unreadable;
}

}  // namespace notar2::cli
