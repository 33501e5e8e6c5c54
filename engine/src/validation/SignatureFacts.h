// What the document, the cryptography and the certificate services said about a signature,
// without any verdict: the input of the validation processes.  The readers fill these in;
// the processes only read them, so that every verdict can be tested from facts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "validation/UtcTime.h"

namespace notar2::validation {

// What one reference covers.
enum class ScopeType {
    Full,              // the whole document, or the whole content of a carried file
    Partial,           // an element of the document
    Digest,            // a detached file or resource, known only by its digest
    SignedProperties,  // the signature's own signed properties
};

struct ScopeEntry {
    ScopeType type = ScopeType::Full;
    std::string what;  // "the whole document", "/invoice/lines[1] (Id lines)", a file name
    std::string referenceId;
    std::string mimeType;               // of a carried file, when it is known
    std::optional<std::uint64_t> size;  // of a carried file, in bytes
    // What makes the coverage doubtful: content outside the signature that a reference
    // finds by an Id another element could take, an Object of another signature, ...
    std::vector<std::string> flags;
};

struct ReferenceFacts {
    std::string uri;
    std::string id;
    std::string type;
    std::string digestAlgorithm;  // "sha1", "sha256", ...; the URI when it is not known
    bool found = true;            // the referenced data could be had
    bool intact = false;          // and its digest matched
    std::string problem;          // why not, in the library's or our words
    ScopeEntry scope;
};

struct RevocationFacts {
    enum class Status { NotChecked, Good, Revoked, Unknown };
    Status status = Status::NotChecked;
    std::string source;                  // "CRL", "OCSP", with where it came from
    std::optional<UtcSeconds> issuedAt;  // thisUpdate
    std::optional<UtcSeconds> nextUpdate;
    std::optional<UtcSeconds> revokedAt;
    std::string reason;
    std::string problem;  // why no usable answer was had
};

struct CertificateFacts {
    std::string id;   // stable across the report: from the certificate's digest
    std::string der;  // the encoded certificate
    std::string subject;
    std::string issuer;
    std::string serialNumber;  // hexadecimal
    UtcSeconds notBefore = 0;
    UtcSeconds notAfter = 0;
    std::string keyAlgorithm;  // "rsa", "ec", "dsa", ...
    int keyBits = 0;
    std::string signatureDigest;  // of the issuer's signature on it: "sha256", ...
    bool trustAnchor = false;     // found in the trusted roots
    bool signatureValid = true;   // the issuer's signature on it verifies
    RevocationFacts revocation;
    std::vector<std::string> problems;  // usage, constraints, ...
};

// A path from a certificate up to a trust anchor, that certificate first.
struct ChainFacts {
    std::string holder = "the signer";  // whose certificate comes first, for the messages
    bool anchored = false;              // ends in a certificate of the trusted roots
    std::vector<CertificateFacts> certificates;
    std::vector<std::string> problems;
};

enum class TimestampType { Content, Signature, ValidationData, Archive };

struct TimestampFacts {
    std::string id;
    TimestampType type = TimestampType::Signature;
    std::optional<UtcSeconds> time;  // genTime, when the token could be read
    bool readable = false;
    bool imprintMatches = false;  // over the data it must cover
    bool signatureValid = false;  // the token's own signature
    std::string digestAlgorithm;  // of the imprint: "sha256", ...
    std::string authority;        // the authority's name
    ChainFacts chain;             // of the authority's certificate
    std::vector<std::string> problems;
};

// The level a signature's properties put it at.
enum class SignatureLevel {
    XmlDsig,
    XadesBB,
    XadesBT,
    XadesBLT,
    XadesBLTA,
    XadesBes,
    XadesEpes,
    XadesT,
    XadesC,
    XadesX,
    XadesXL,
    XadesA,
};

// "XMLDSig", "XAdES-B-B", ..., "XAdES-A".
const char* nameOf(SignatureLevel level);

struct SignatureFacts {
    std::string id;        // the signature's Id, or one made from its position
    std::string parentId;  // of the signature it counter-signs; empty at the top
    std::string path;      // where the signature element stands in the document
    SignatureLevel level = SignatureLevel::XmlDsig;

    std::vector<std::string> formatProblems;  // the structure cannot be trusted

    bool hmac = false;
    std::string signatureAlgorithm;  // the SignatureMethod's URI
    std::string signatureDigest;     // "sha1", "sha256", ... of that method
    std::string keyAlgorithm;        // "rsa", "ec", "dsa", "hmac"
    int keyBits = 0;
    bool cryptographyChecked = false;  // a key was had, and the library was asked
    bool signatureValueIntact = false;
    std::string signatureValueProblem;
    std::vector<ReferenceFacts> references;

    bool signingCertificateFound = false;
    std::string signingCertificateProblem;  // e.g. KeyInfo and the signed properties disagree
    ChainFacts chain;                       // the signer's certificate first

    std::optional<UtcSeconds> claimedSigningTime;
    std::vector<std::string> acceptanceProblems;  // signed properties the signer stated wrongly
    std::vector<std::string> dataObjectFormats;   // MIME types the signer declared
    std::vector<TimestampFacts> timestamps;
};

}  // namespace notar2::validation
