// Result codes of the engine's requests.  1 is success; the code of a request is the first
// one recorded while it ran.
#pragma once

#include <cstdint>

namespace notar2 {

enum ResultCode : int32_t {
    kSuccess = 1,
    kUnexpectedException = 0,
    kXmlInitialisationFailed = -1,  // only in the callers' table of texts
    kDssContextFailed = -2,
    kNoCertificateChosen = -3,
    kPrivateKeyUnavailable = -4,
    kKeyHandleUnavailable = -5,
    kSecurityException = -6,
    kXmlParseFailed = -7,
    kDomException = -8,
    kSignatureCreationFailed = -9,
    kSignatureComputationFailed = -10,
    kRsaContextFailed = -11,
    kSignatureInvalid = -12,
    // certificate checks
    kFunctionMissing = -13,
    kCertificateNotCreated = -14,
    kChainNotCreated = -15,
    kChainNotTimeValid = -16,
    kChainNotTimeNested = -17,
    kChainSignatureInvalid = -18,
    kChainNotValidForUsage = -19,
    kChainUntrustedRoot = -20,
    kChainCyclic = -21,
    kChainPartial = -22,
    kCtlNotTimeValid = -23,
    kCtlSignatureInvalid = -24,
    kCtlNotValidForUsage = -25,
    kChainUnknownError = -26,
    kCaStoreNotOpened = -27,
    kRootStoreNotOpened = -28,
    kIssuerNotFound = -29,
    kCertificateRevoked = -30,
    kRevocationStatusUnknown = -31,
    kRevocationUnknownError = -32,
    kCrlNotImported = -33,
    kNoCrlUrl = -34,
    kCrlUrlNotDecoded = -35,
    kDownloadedCrlNotImported = -36,
    kCrlIssuerNotFound = -37,
    kNoCrl = -38,
    kNoInternetConnection = -39,
    kDownloadFailed = -40,
    kPersonalStoreUnavailable = -42,  // only in the callers' table of texts
    kHmacPasswordMissing = -43,
    kInvalidParameters = -44,
    kDetachedDocumentElement = -45,
    kSignatureTypeNotAllowed = -46,
    kXmlFileWithoutNodePaths = -47,
    kUnsupportedOption = -48,
    // keys on tokens
    kWrongPin = -49,
    kPinLocked = -50,
    kTokenRemoved = -51,
    kTokenRefusedKey = -52,
    // XAdES signatures and their time-stamps
    kXadesNeedsCertificate = -53,
    kTimestampUrlMissing = -54,
    kTsaUnreachable = -55,
    kTsaAnswerInvalid = -56,
    kTsaUntrusted = -57,
    kXadesPropertiesUnsigned = -58,
    kXadesPropertiesChanged = -59,
    kXadesCertificateMismatch = -60,
    kXadesSigningTimeOutside = -61,
    kTimestampInvalid = -62,
    kTimestampUntrusted = -63,
    // a request whose progress callback asked to stop
    kCancelledByCaller = -64,
};

}  // namespace notar2
