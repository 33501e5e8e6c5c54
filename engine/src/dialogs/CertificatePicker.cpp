/*
 * Shows the personal store as rows of text and lets the user choose one. show fills the rows and a
 * parallel list of thumbprints, then hands the rows and the picker itself to the back-end, which
 * calls accept or showCertificate with a row number. Both use findRow, which opens the store anew
 * and searches by thumbprint, so no certificate context is held while the picker is open. An
 * accepted certificate waits in chosen_ until takeChosen moves it out.
 */
#include "dialogs/CertificatePicker.h"

#include "certs/CertificateText.h"
#include "dialogs/CertificateFormats.h"
#include "dialogs/Dialogs.h"

namespace notar2 {
namespace {

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr uint32_t kNameSize = 128;

std::string displayName(PCCERT_CONTEXT cert, uint32_t flags) {
    auto getName = NOTAR2_CERT_FUNCTION(CertGetNameStringA);
    // Zeroed, so the name is empty when the function is missing.
    char name[kNameSize] = {};
    if (getName != nullptr) {
        getName(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, name, kNameSize);
    }
    return name;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// "Issued to" of a row: the subject's name, followed by " [<token label>]" for a certificate
// on a token, so that the user sees where the key is; file certificates show the name alone.
std::string issuedTo(PCCERT_CONTEXT cert) {
    std::string text = displayName(cert, 0);
    auto getToken = NOTAR2_CERT_FUNCTION(CertGetTokenInfo);
    CERT_TOKEN_INFO token{};
    // The structure's size must be set before the call, which reads it to know the layout the
    // caller uses.
    token.cbSize = sizeof token;
    if (getToken != nullptr && getToken(cert, &token) != 0) {
        text += " [" + std::string(token.label) + "]";
    }
    return text;
}

}  // namespace

int CertificatePicker::show() {
    listStore();
    return backend_.pickCertificate(rows_, *this);
}

void CertificatePicker::listStore() {
    rows_.clear();
    thumbprints_.clear();
    const CertStorePtr store = openCertStore("MY");
    auto enumerate = NOTAR2_CERT_FUNCTION(CertEnumCertificatesInStore);
    auto getProperty = NOTAR2_CERT_FUNCTION(CertGetCertificateContextProperty);
    if (!store || enumerate == nullptr || getProperty == nullptr) {
        return;  // an empty picker, from which only Cancel leads out
    }
    // The enumeration releases the context passed back to it, so the loop body must not free
    // `cert` when it goes on.
    for (PCCERT_CONTEXT cert = enumerate(store.get(), nullptr); cert != nullptr;
         cert = enumerate(store.get(), cert)) {
        Thumbprint thumbprint{};
        uint32_t size = 0;
        // The first call asks only for the size; the hash is fetched only if it is exactly 20
        // bytes, so it cannot overrun the array.
        const bool hashed =
            getProperty(cert, CERT_SHA1_HASH_PROP_ID, nullptr, &size) != 0 &&
            size == thumbprint.size() &&
            getProperty(cert, CERT_SHA1_HASH_PROP_ID, thumbprint.data(), &size) != 0;
        if (!hashed) {
            // Leaving the loop means this context is not passed back to the enumeration, so it is
            // released here. The rows listed so far stay.
            CertContextDeleter()(cert);
            break;
        }
        const CERT_INFO& info = *cert->pCertInfo;
        rows_.push_back({issuedTo(cert), displayName(cert, CERT_NAME_ISSUER_FLAG),
                         formatExpirationDate(info.NotAfter),
                         formatSerialNumber(info.SerialNumber.pbData, info.SerialNumber.cbData),
                         hex(thumbprint.data(), thumbprint.size())});
        // Added straight after its row, and for no other case, which keeps the two lists in step.
        thumbprints_.push_back(thumbprint);
    }
}

CertContextPtr CertificatePicker::findRow(std::size_t row) const {
    auto find = NOTAR2_CERT_FUNCTION(CertFindCertificateInStore);
    const CertStorePtr store = openCertStore("MY");
    if (row >= thumbprints_.size() || find == nullptr || !store) {
        return nullptr;
    }
    // The blob needs a pointer to writable bytes, which a const method cannot take from its own
    // list, hence the copy.
    Thumbprint thumbprint = thumbprints_[row];
    CRYPT_DATA_BLOB wanted{static_cast<uint32_t>(thumbprint.size()), thumbprint.data()};
    return CertContextPtr(find(store.get(), kEncoding, 0, CERT_FIND_SHA1_HASH, &wanted, nullptr));
}

bool CertificatePicker::accept(std::size_t row) {
    CertContextPtr found = findRow(row);
    // The certificate may have left the store since it was listed; the picker then stays open and
    // chosen_ is unchanged.
    if (!found) {
        return false;
    }
    chosen_ = std::move(found);
    return true;
}

void CertificatePicker::showCertificate(std::size_t row) {
    if (const CertContextPtr found = findRow(row)) {
        // The qualifier is needed because the method of the same name hides the free function.
        notar2::showCertificate(certificateText(found.get()), backend_);
    }
}

}  // namespace notar2
