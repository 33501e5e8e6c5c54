// What a XAdES signature says about itself, read from the signed document by the engine's
// callers so that they can show it beside the engine's verdict: the level, the signing time,
// whether the signed properties name a certificate in ds:KeyInfo, and the time-stamp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace notar2 {

class ScanHandler;  // notar2/DocumentScan.h
namespace xades {
class XadesHandler;
}

struct TimestampFacts {
    bool readable = false;  // false when the token could not be decoded
    std::string time;       // the token's genTime, "2026-12-15T17:45:01Z"
    std::string authority;  // subject of the token's signing certificate, RFC 2253
};

struct XadesFacts {
    enum class Binding {
        Matches,     // SigningCertificateV2 names a ds:KeyInfo certificate (the engine's signer)
        Differs,     // it names none of them
        NotNamed,    // the signed properties hold no SigningCertificateV2
        NoKeyInfo,   // the signature carries no certificate to compare with
        Unreadable,  // a digest, a serial or the certificate could not be decoded
    };

    std::string signingTime;  // as written; empty without xades:SigningTime
    Binding binding = Binding::NotNamed;
    std::optional<TimestampFacts> timestamp;  // the first xades:SignatureTimeStamp
    bool validationData = false;              // certificate or revocation values carried
    bool archived = false;                    // an archive time-stamp is present

    // "XAdES B-LTA" with an archive time-stamp, "XAdES B-LT" with validation data, "XAdES
    // B-T" with a signature time-stamp, else "XAdES B-B".
    std::string profileName() const;
};

// The XAdES facts of the first ds:Signature of the document at `path`.  Nothing when the file
// is not a regular file, cannot be parsed up to the end of that signature, or the signature
// carries no xades:QualifyingProperties.  A signature whose ds:SignedInfo has no reference to
// signed properties is read only that far.  External entities and DTDs are never fetched.
// Starts and stops Xerces for the read: call it while no other user of Xerces runs.
std::optional<XadesFacts> readXadesFacts(const std::string& path);

// The same facts read beside other handlers, in one scan of the document for all of them
// (scanDocument with several handlers, notar2/DocumentScan.h).
class XadesFactsReader {
  public:
    XadesFactsReader();
    ~XadesFactsReader();
    XadesFactsReader(const XadesFactsReader&) = delete;
    XadesFactsReader& operator=(const XadesFactsReader&) = delete;

    // What the scan feeds.
    ScanHandler& handler();
    // The facts once the scan is over, as readXadesFacts gives them after a successful read.
    std::optional<XadesFacts> result() const;

  private:
    std::unique_ptr<xades::XadesHandler> handler_;
};

// The facts as "label: value" lines, the same in every program that shows them:
// "profile: XAdES B-T", "signing time: ...", "signing certificate: ...", "time-stamp: ...".
std::vector<std::string> describeXadesFacts(const XadesFacts& facts);

}  // namespace notar2
