// The verdicts of a validation and their names: the bare names programs and the JSON report
// use ("TOTAL-PASSED", "HASH_FAILURE") and the URIs of the XML report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace notar2::validation {

enum class Indication { TotalPassed, TotalFailed, Indeterminate };

enum class SubIndication {
    None,
    // with TotalFailed
    FormatFailure,
    HashFailure,
    SigCryptoFailure,
    Revoked,
    Expired,
    NotYetValid,
    // with Indeterminate
    SigConstraintsFailure,
    ChainConstraintsFailure,
    CertificateChainGeneralFailure,
    CryptoConstraintsFailure,
    PolicyProcessingError,
    SignaturePolicyNotAvailable,
    TimestampOrderFailure,
    NoSigningCertificateFound,
    NoCertificateChainFound,
    RevokedNoPoe,
    RevokedCaNoPoe,
    OutOfBoundsNoPoe,
    OutOfBoundsNotRevoked,
    CryptoConstraintsFailureNoPoe,
    NoPoe,
    TryLater,
    SignedDataNotFound,
};

std::string_view nameOf(Indication indication);        // "TOTAL-PASSED"
std::string uriOf(Indication indication);              // urn:etsi:019102:mainindication:...
std::string_view nameOf(SubIndication subIndication);  // "HASH_FAILURE"; "" for None
std::string uriOf(SubIndication subIndication);        // urn:etsi:019102:subindication:...

std::optional<Indication> indicationNamed(std::string_view name);
std::optional<SubIndication> subIndicationNamed(std::string_view name);

}  // namespace notar2::validation
