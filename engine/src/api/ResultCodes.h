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
    kPersonalStoreUnavailable = -42,  // only in the callers' table of texts
    kHmacPasswordMissing = -43,
    kInvalidParameters = -44,
    kDetachedDocumentElement = -45,
    kSignatureTypeNotAllowed = -46,
    kXmlFileWithoutNodePaths = -47,
};

}  // namespace notar2
