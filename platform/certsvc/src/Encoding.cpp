/*
 * Turns DER or PEM bytes into OpenSSL objects and back, and reads and writes the files they are
 * kept in. The parsers share one path: looksLikePem picks the form, then either a memory BIO feeds
 * the PEM reader or the DER decoder runs on the bytes directly. Failure to parse or encode shows
 * as a null pointer or an empty result and sets no error code, so callers have to test for that.
 * The functions share no state.
 */
#include "Encoding.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace notar2::certsvc {
namespace {

// The BIO reads the caller's bytes in place without copying them, so data must outlive it.
BioPtr memoryBio(const unsigned char* data, std::size_t length) {
    return BioPtr(BIO_new_mem_buf(data, static_cast<int>(length)));
}

bool looksLikePem(const unsigned char* data, std::size_t length) {
    static constexpr char kBegin[] = "-----BEGIN ";
    const auto* text = reinterpret_cast<const char*>(data);
    // The marker may stand anywhere, since PEM files can have text before the first block. It is
    // 11 characters without its terminator; adding to i instead of subtracting from length keeps a
    // shorter input from wrapping around.
    for (std::size_t i = 0; i + sizeof kBegin - 1 <= length; ++i) {
        if (std::memcmp(text + i, kBegin, sizeof kBegin - 1) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

X509Ptr parseCertificate(const unsigned char* data, std::size_t length) {
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    if (looksLikePem(data, length)) {
        auto bio = memoryBio(data, length);
        return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    }
    // The decoder advances the pointer it is given, so it gets a copy and data stays usable for
    // the check on the end.
    const unsigned char* cursor = data;
    X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
    // Trailing bytes mean this was not one certificate.
    if (cert && cursor != data + length) {
        return nullptr;
    }
    return cert;
}

X509CrlPtr parseCrl(const unsigned char* data, std::size_t length) {
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    if (looksLikePem(data, length)) {
        auto bio = memoryBio(data, length);
        return X509CrlPtr(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    }
    const unsigned char* cursor = data;
    X509CrlPtr crl(d2i_X509_CRL(nullptr, &cursor, static_cast<long>(length)));
    if (crl && cursor != data + length) {
        return nullptr;
    }
    return crl;
}

// Goes through the blocks in file order and keeps what it can decode; a certificate block that
// does not decode is skipped without ending the loop.
PemContents parsePemFile(const Bytes& content) {
    PemContents contents;
    if (!looksLikePem(content.data(), content.size())) {
        if (auto cert = parseCertificate(content.data(), content.size())) {
            contents.certificates.push_back(std::move(cert));
        }
        return contents;
    }
    auto bio = memoryBio(content.data(), content.size());
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        // Stops at the end of the text or at a block that cannot be read, keeping what was found
        // so far. On success the three buffers belong to this loop and are freed at its end.
        if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
            break;
        }
        const std::string kind = name;
        const unsigned char* cursor = data;
        // A trusted certificate may carry OpenSSL's trust settings after the certificate itself.
        // d2i_X509 stops before them, which is why leftover bytes are accepted here.
        if (kind == "CERTIFICATE" || kind == "TRUSTED CERTIFICATE") {
            if (X509* cert = d2i_X509(nullptr, &cursor, length)) {
                contents.certificates.emplace_back(cert);
            }
        } else if (kind == "PRIVATE KEY" && !contents.privateKey) {
            // The first key that decodes wins; after a failed one, privateKey is still null and
            // the next block gets its turn. Only the PKCS #8 label is taken, the one toPkcs8Pem
            // writes.
            contents.privateKey.reset(d2i_AutoPrivateKey(nullptr, &cursor, length));
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
    }
    return contents;
}

EvpPkeyPtr parsePrivateKey(const unsigned char* data, std::size_t length) {
    if (data == nullptr || length == 0) {
        return nullptr;
    }
    if (looksLikePem(data, length)) {
        auto bio = memoryBio(data, length);
        return EvpPkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    }
    const unsigned char* cursor = data;
    return EvpPkeyPtr(d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(length)));
}

Bytes toDer(X509* cert) {
    // Starting from null makes OpenSSL allocate the buffer. A length of zero or less leaves der
    // empty, which callers take as failure.
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert, &out);
    Bytes der;
    if (length > 0) {
        der.assign(out, out + length);
    }
    OPENSSL_free(out);
    return der;
}

Bytes toDer(X509_CRL* crl) {
    unsigned char* out = nullptr;
    const int length = i2d_X509_CRL(crl, &out);
    Bytes der;
    if (length > 0) {
        der.assign(out, out + length);
    }
    OPENSSL_free(out);
    return der;
}

namespace {
std::string drainBio(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the caller's BIO
    // is freed.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}
}  // namespace

std::string toPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return drainBio(bio.get());
}

std::string toPkcs8Pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and its protection is left to the mode
    // of the file.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return drainBio(bio.get());
}

Bytes sha1(const Bytes& data) {
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), digest.data());
    return digest;
}

std::string toHex(const Bytes& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (const unsigned char byte : data) {
        // High half first: the byte 0xAF becomes "af".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

int64_t toUnixTime(const ASN1_TIME* time) {
    std::tm parts{};
    // A time that cannot be converted also gives 0, the same as 1970-01-01. timegm reads the parts
    // as UTC, whereas mktime would apply the local time zone.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return 0;
    }
    return static_cast<int64_t>(timegm(&parts));
}

Bytes readFile(const std::string& path) {
    // A file that cannot be opened gives empty bytes, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
    // The temporary is in the same directory, and so normally on the same file system, which
    // rename needs to replace the target in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // The mode is set before any content is written, and fchmod is not subject to the umask.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // ok stands last in both lines so that fsync and close run even after an earlier failure;
    // otherwise the descriptor would leak.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    // The target is touched only here, once the content is complete and synced. On failure the old
    // file remains and the temporary is removed.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace notar2::certsvc
