#include "certs/CertificateChecks.h"

#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>
#include <xsec/enc/XSECCryptoException.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "certs/CertFunctions.h"
#include "certs/CurrentCertificate.h"
#include "certs/IssuerLookup.h"
#include "codes/ResultCodes.h"
#include "crl/RevocationLists.h"
#include "runtime/LastError.h"

namespace notar2 {
namespace {

constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct ChainDeleter {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const {
        if (auto freeChain = NOTAR2_CERT_FUNCTION(CertFreeCertificateChain)) {
            freeChain(chain);
        }
    }
};
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;
using GetChainFn = decltype(&CertGetCertificateChain);

// Every chain is built with the default engine, at the present time, with the carried
// certificates (if any) as the additional store and an empty requested usage.
ChainPtr buildChain(GetChainFn getChain, PCCERT_CONTEXT cert, uint32_t flags, HCERTSTORE carried) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (getChain(nullptr, cert, nullptr, carried, &para, flags, nullptr, &chain) == 0) {
        return nullptr;
    }
    return ChainPtr(chain);
}

enum class Next { Revocation, Issuer, Stop };

struct Verdict {
    int32_t code;  // 0: nothing to record
    char position;
    Next next;
};

// What a chain's error status means.  The status is compared as a whole: a value with
// several bits set matches no single row and takes the last one.
Verdict chainVerdict(uint32_t errorStatus, bool issuerChain) {
    const Next afterTime = issuerChain ? Next::Revocation : Next::Issuer;
    switch (errorStatus) {
        case CERT_TRUST_NO_ERROR:
            return {0, '1', Next::Revocation};
        case CERT_TRUST_IS_NOT_TIME_VALID:
            return {kChainNotTimeValid, '0', afterTime};
        case CERT_TRUST_IS_NOT_TIME_NESTED:
            return {kChainNotTimeNested, '0', afterTime};
        case CERT_TRUST_IS_NOT_SIGNATURE_VALID:
            return {kChainSignatureInvalid, '0', Next::Stop};
        case CERT_TRUST_IS_NOT_VALID_FOR_USAGE:
            return {kChainNotValidForUsage, '0', Next::Revocation};
        case CERT_TRUST_IS_UNTRUSTED_ROOT:
            return {kChainUntrustedRoot, '0', Next::Stop};
        case CERT_TRUST_IS_CYCLIC:
            return {kChainCyclic, '0', Next::Stop};
        case CERT_TRUST_IS_PARTIAL_CHAIN:
            return {kChainPartial, '0', Next::Stop};
        case CERT_TRUST_CTL_IS_NOT_TIME_VALID:
            return {kCtlNotTimeValid, '0', Next::Revocation};
        case CERT_TRUST_CTL_IS_NOT_SIGNATURE_VALID:
            return {kCtlSignatureInvalid, '0', Next::Revocation};
        case CERT_TRUST_CTL_IS_NOT_VALID_FOR_USAGE:
            return {kCtlNotValidForUsage, '0', Next::Revocation};
        default:
            return {kChainUnknownError, '0', Next::Revocation};
    }
}

// Builds the chain of `cert` and acts on its error status: records the code, writes the chain
// position and `result`.  The step that follows, or nothing when the check ends with false.
std::optional<Next> judgeChain(PCCERT_CONTEXT cert, bool issuerChain, GetChainFn getChain,
                               char* status, bool revocationWanted, bool& result,
                               HCERTSTORE carried) {
    const ChainPtr chain = buildChain(getChain, cert, 0, carried);
    if (!chain) {
        recordError(kChainNotCreated, "");
        status[kChainPosition] = '0';
        return std::nullopt;
    }
    const Verdict verdict = chainVerdict(chain->TrustStatus.dwErrorStatus, issuerChain);
    if (verdict.code != 0) {
        recordError(verdict.code, "");
    }
    status[kChainPosition] = verdict.position;
    result = verdict.position == '1';
    if (verdict.next == Next::Stop) {
        if (revocationWanted) {
            status[kRevocationPosition] = 'X';
        }
        return std::nullopt;
    }
    return verdict.next;
}

// A certificate outside its validity period (or badly nested in time) is judged by the chain
// of its issuer, so that the chain position does not repeat the time position.  False when
// the check ends here, true when the revocation step follows.
bool issuerStep(PCCERT_CONTEXT cert, char* status, bool revocationWanted, GetChainFn getChain,
                bool& result, HCERTSTORE carried) {
    // The verification flags that come back are not looked at.
    const auto lookup =
        findIssuerInStores(cert, CERT_STORE_SIGNATURE_FLAG, kIssuerNotFound, carried);
    return lookup && judgeChain(lookup->issuer.get(), true, getChain, status, revocationWanted,
                                result, carried);
}

// Makes sure a current CRL of the issuer is stored, then asks the chain engine whether the
// certificate itself has been revoked.
bool revocationStep(PCCERT_CONTEXT cert, char* status, GetChainFn getChain, HCERTSTORE carried) {
    bool result = false;
    std::vector<unsigned char> crl;
    if (!findStoredCRL(cert, crl)) {
        crl = retrieveCRL(cert, status);
    }
    if (crl.empty()) {
        recordError(kNoCrl, "");
        status[kRevocationPosition] = 'X';
    } else {
        const ChainPtr chain =
            buildChain(getChain, cert, CERT_CHAIN_REVOCATION_CHECK_END_CERT, carried);
        if (!chain) {
            recordError(kChainNotCreated, "");
            status[kRevocationPosition] = 'X';
            return false;
        }
        switch (chain->TrustStatus.dwErrorStatus) {
            case CERT_TRUST_NO_ERROR:
                status[kRevocationPosition] = '1';
                result = true;
                break;
            case CERT_TRUST_IS_REVOKED:
                recordError(kCertificateRevoked, "");
                status[kRevocationPosition] = '0';
                break;
            case CERT_TRUST_REVOCATION_STATUS_UNKNOWN:
                recordError(kRevocationStatusUnknown, "");
                status[kRevocationPosition] = 'X';
                break;
            default:
                recordError(kRevocationUnknownError, "");
                status[kRevocationPosition] = 'X';
                break;
        }
    }
    if (NOTAR2_REQUIRE_CERT_FUNCTION(CertFreeCertificateChain) == nullptr) {
        return false;
    }
    return result;
}

// The certificate of a Base64 DER text, or null (with the code recorded).
CertContextPtr decodeCertificate(const std::string& base64) {
    std::vector<unsigned char> der(base64.size() + 1);
    unsigned int length = 0;
    try {
        XSCryptCryptoBase64 decoder;
        decoder.decodeInit();
        length = decoder.decode(reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<unsigned int>(base64.size()), der.data(),
                                static_cast<unsigned int>(der.size()));
        length += decoder.decodeFinish(der.data() + length,
                                       static_cast<unsigned int>(der.size() - length));
    } catch (const XSECCryptoException&) {
        // Not Base64: no certificate, as for any other text that holds none.
        recordError(kCertificateNotCreated, "");
        return nullptr;
    }

    auto create = NOTAR2_REQUIRE_CERT_FUNCTION(CertCreateCertificateContext);
    if (create == nullptr) {
        return nullptr;
    }
    CertContextPtr cert(create(kEncoding, der.data(), length));
    if (!cert) {
        recordError(kCertificateNotCreated, "");
    }
    return cert;
}

}  // namespace

bool checkTimeValidity(PCCERT_CONTEXT cert) {
    auto verifyTime = NOTAR2_REQUIRE_CERT_FUNCTION(CertVerifyTimeValidity);
    if (verifyTime == nullptr || cert == nullptr) {
        return false;
    }
    // -1 before the validity period, 1 after it.  The chain check records -16 for either.
    return verifyTime(nullptr, cert->pCertInfo) == 0;
}

bool checkCertificateChain(PCCERT_CONTEXT cert, char* status, bool revocationWanted,
                           HCERTSTORE carried) {
    bool result = false;
    auto getChain = NOTAR2_REQUIRE_CERT_FUNCTION(CertGetCertificateChain);
    if (getChain == nullptr) {
        return false;
    }
    const auto next = judgeChain(cert, false, getChain, status, revocationWanted, result, carried);
    if (!next) {
        return false;
    }
    if (*next == Next::Issuer &&
        !issuerStep(cert, status, revocationWanted, getChain, result, carried)) {
        return false;
    }
    if (!revocationWanted) {
        return result;
    }
    return revocationStep(cert, status, getChain, carried);
}

bool checkEncodedCertificateTime(const std::string& base64) {
    const CertContextPtr cert = decodeCertificate(base64);
    return cert && checkTimeValidity(cert.get());
}

bool checkEncodedCertificateChain(const std::string& base64, char* status, bool revocationWanted,
                                  HCERTSTORE carried) {
    const CertContextPtr cert = decodeCertificate(base64);
    return cert && checkCertificateChain(cert.get(), status, revocationWanted, carried);
}

int setCertificateStatus(char* status, StatusDialog& dialog, bool revocationWanted) {
    PCCERT_CONTEXT cert = currentCertificate();
    status[kSignaturePosition] = 'X';
    status[kTimePosition] = checkTimeValidity(cert) ? '1' : '0';
    checkCertificateChain(cert, status, revocationWanted);
    dialog.lines[StatusDialog::kSigningTime] = timeStatusText(status[kTimePosition]);
    dialog.lines[StatusDialog::kSigningChain] = chainStatusText(status[kChainPosition]);
    dialog.lines[StatusDialog::kSigningRevocation] =
        revocationStatusText(status[kRevocationPosition]);
    return 1;
}

}  // namespace notar2
