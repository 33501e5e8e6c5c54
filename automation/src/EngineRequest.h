// Conversions between the objects and the engine's records: a NOTAR_PROP read through any
// IProp, the NOTAR_OPTIONS of an IProp2, IProp3 or IProp5, and a NOTAR_RESULT put into a Result.
#pragma once

#include <atomic>
#include <string>

#include "Notar2.h"
#include "Notar2COM.h"

namespace notar2::automation {

class EngineLibrary;
class Result;

// Holds the converted strings for as long as the engine reads them.  Strings go to the
// engine as UTF-8 and are never null; flags become 1 or 0.
class EngineRequest {
  public:
    // Reads the request in this order: cFileNames, xmlNodePaths, sigType, bShowDlg,
    // bCheckCRL, cURIId, cSigId, hmacPassword.  A verification skips xmlNodePaths and sigType
    // (no node paths, signature type 0).  The reads' own results are not looked at, so any
    // IProp serves.
    static EngineRequest read(IProp& prop, bool signing);

    NOTAR_PROP record() const;
    int sigType() const { return sigType_; }

  private:
    EngineRequest() = default;

    std::string fileNames_;
    std::string nodePaths_;
    int16_t sigType_ = 0;
    int32_t showDialog_ = 0;
    int32_t checkCrl_ = 0;
    std::string uriIds_;
    std::string signatureId_;
    std::string hmacPassword_;
};

// The signing options a Prop carries through IProp2, IProp3 and IProp5, as the engine's
// NOTAR_OPTIONS.
// A Prop without them (one made elsewhere) carries none.
class EngineOptions {
  public:
    // Asks `prop` for IProp2 and reads DigestAlgorithm through it, then for IProp3 and reads
    // Profile and TimestampUrl, then for IProp5 and reads SignatureScheme.
    static EngineOptions read(IProp& prop);
    // Every option at its default: what a verification sends.
    static EngineOptions none() { return EngineOptions(); }

    // True when every option has its default value (an empty digest, or "sha1" in any letter
    // case; no profile and no time-stamping authority; an empty scheme, or "pkcs1" in any
    // letter case): the request then goes to sign as it always did.
    bool isDefault() const;

    NOTAR_OPTIONS record() const;

  private:
    EngineOptions() = default;

    std::string digestAlgorithm_;
    std::string profile_;
    std::string timestampUrl_;
    std::string signatureScheme_;
};

// Lets a Prop's Cancel reach the engine: the record's progress callback answers `cancelled`,
// which the engine asks at its safe points.  The flag must outlive the engine call.
void watchCancel(NOTAR_OPTIONS& record, const std::atomic<bool>& cancelled);

// Puts the engine's code and texts into `result`: error, then status, then xml (when
// `withXml`).  A null text becomes an empty string.
void putAnswer(const NOTAR_RESULT& answer, bool withXml, Result& result);

// Releases the engine's strings when it goes: status first, then xml.
class EngineAnswer {
  public:
    EngineAnswer(const EngineLibrary& engine, NOTAR_RESULT answer) noexcept
        : engine_(engine), answer_(answer) {}
    ~EngineAnswer();
    EngineAnswer(const EngineAnswer&) = delete;
    EngineAnswer& operator=(const EngineAnswer&) = delete;

    const NOTAR_RESULT& get() const noexcept { return answer_; }

  private:
    const EngineLibrary& engine_;
    NOTAR_RESULT answer_;
};

}  // namespace notar2::automation
