/*
 * Looks for a certificate's revocation list in the "CA" store, or fetches and imports a new one.
 * findStoredCRL does the first; retrieveCRL does the second by taking the address from getCRLURL,
 * having it downloaded to a cache file, reading that file back and passing the bytes to importCRL.
 * The first code recorded in a request is the one that counts, so the inner step's more exact code
 * wins over a general one recorded after it.
 */
#include "crl/RevocationLists.h"

#include <cctype>

#include "certs/CertFunctions.h"
#include "certs/CertificateStatus.h"
#include "certs/IssuerLookup.h"
#include "codes/ResultCodes.h"
#include "crl/CacheFiles.h"
#include "crl/Download.h"
#include "runtime/LastError.h"
#include "runtime/ProgramDirectory.h"

namespace notar2 {
namespace {

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// The decoder allocates the structure itself, so it must go back through LocalFree and not through
// delete.
struct DecodedDeleter {
    void operator()(CRL_DIST_POINTS_INFO* info) const {
        if (auto localFree = NOTAR2_CERT_FUNCTION(LocalFree)) {
            localFree(info);
        }
    }
};

bool startsWithHttpScheme(const std::string& url) {
    static constexpr char kScheme[] = "HTTP://";
    if (url.size() < sizeof kScheme - 1) {
        return false;
    }
    for (std::size_t i = 0; i < sizeof kScheme - 1; ++i) {
        if (std::toupper(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool findStoredCRL(PCCERT_CONTEXT cert, Bytes& crl) {
    const uint32_t checks = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    const auto lookup = findIssuerInStores(cert, checks, kCrlIssuerNotFound);
    auto getCrl = NOTAR2_CERT_FUNCTION(CertGetCRLFromStore);
    if (!lookup || getCrl == nullptr) {
        return false;
    }
    // Goes in as the checks wanted and comes back as those that failed. A list with a good
    // signature that is out of date leaves the time bit set, so the result is false.
    uint32_t flags = checks;
    // The list is sought in "CA" even if the issuer came from "ROOT", because importCRL puts lists
    // there.
    const CrlContextPtr stored(getCrl(lookup->ca.get(), lookup->issuer.get(), nullptr, &flags));
    if (!stored) {
        return false;
    }
    // Filled before the verdict, so `crl` may hold an outdated list when the function returns
    // false.
    crl.assign(stored->pbCrlEncoded, stored->pbCrlEncoded + stored->cbCrlEncoded);
    // Usable only when it verifies with the issuer's key and is current: an out-of-date list
    // is fetched again.
    return flags == 0;
}

Bytes retrieveCRL(PCCERT_CONTEXT cert, char* status) {
    const std::string url = getCRLURL(cert);
    // A URL from getCRLURL has at least the 7 characters of its scheme, so only the empty result
    // is caught here. Its cause is already recorded.
    if (url.size() < 2) {
        recordError(kDownloadedCrlNotImported, "");
        status[kRevocationPosition] = 'X';
        return {};
    }
    const std::string directory = getProgramFilesDirectory();
    if (downloadFile(url, directory) != DownloadResult::Stored) {
        return {};
    }
    const auto content = readWholeFile(directory + lastURLSegment(url));
    if (!content) {
        return {};
    }
    // importCRL records its own code when it fails, so the one below decides only for an empty
    // file.
    if (content->empty() || !importCRL(*content)) {
        recordError(kDownloadedCrlNotImported, "");
        return {};
    }
    return *content;
}

std::string getCRLURL(PCCERT_CONTEXT cert) {
    const CERT_INFO* info = cert != nullptr ? cert->pCertInfo : nullptr;
    auto findExtension = NOTAR2_CERT_FUNCTION(CertFindExtension);
    const CERT_EXTENSION* extension =
        info != nullptr && findExtension != nullptr
            ? findExtension(szOID_CRL_DIST_POINTS, info->cExtension, info->rgExtension)
            : nullptr;
    // A null certificate or a missing CertFindExtension also ends here and is reported as having
    // no URL.
    if (extension == nullptr) {
        recordError(kNoCrlUrl, "");
        return {};
    }
    auto decode = NOTAR2_REQUIRE_CERT_FUNCTION(CryptDecodeObjectEx);
    if (decode == nullptr) {
        return {};
    }
    CRL_DIST_POINTS_INFO* decoded = nullptr;
    uint32_t size = 0;
    if (decode(kEncoding, X509_CRL_DIST_POINTS, extension->Value.pbData, extension->Value.cbData,
               CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size) == 0) {
        recordError(kCrlUrlNotDecoded, "");
        return {};
    }
    const std::unique_ptr<CRL_DIST_POINTS_INFO, DecodedDeleter> owner(decoded);

    // Only the first name of each point counts, and only plain HTTP is fetched.
    std::string url;
    // Stops at the first match: if point 0 names an LDAP address and point 1 an HTTP one, the
    // second pass sets `url` and ends the loop.
    for (uint32_t i = 0; i < decoded->cDistPoint && url.empty(); ++i) {
        const CRL_DIST_POINT_NAME& name = decoded->rgDistPoint[i].DistPointName;
        if (name.dwDistPointNameChoice != CRL_DIST_POINT_FULL_NAME ||
            name.FullName.cAltEntry == 0) {
            continue;
        }
        const CERT_ALT_NAME_ENTRY& entry = name.FullName.rgAltEntry[0];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_URL && entry.pszURL != nullptr &&
            startsWithHttpScheme(entry.pszURL)) {
            url = entry.pszURL;
        }
    }
    if (url.empty()) {
        recordError(kNoCrlUrl, "");
    }
    return url;
}

bool importCRL(const Bytes& crl) {
    const CertStorePtr ca = openCertStore("CA");
    if (!ca) {
        recordError(kCaStoreNotOpened, "");
        return false;
    }
    auto addCrl = NOTAR2_CERT_FUNCTION(CertAddEncodedCRLToStore);
    // Fetched before the add, so that nothing runs between a failed add and the reading of its
    // error.
    auto lastError = NOTAR2_CERT_FUNCTION(GetLastError);
    if (addCrl != nullptr &&
        (addCrl(ca.get(), kEncoding, crl.data(), static_cast<uint32_t>(crl.size()),
                CERT_STORE_ADD_NEWER, nullptr) != 0 ||
         (lastError != nullptr && lastError() == CRYPT_E_EXISTS))) {
        return true;
    }
    recordError(kCrlNotImported, "");
    return false;
}

}  // namespace notar2
