/*
 * Translates verdicts to and from their report names through two constant tables, searched from
 * the front. The URIs are built from the same names, so a name changed in a table changes its URI
 * and what the reverse lookup accepts. A value without a row yields an empty name.
 */
#include "validation/Indications.h"

#include <array>
#include <utility>

namespace notar2::validation {
namespace {

// The size must match the number of rows: a spare element would pair TotalPassed with an empty
// name, and indicationNamed would then accept an empty string.
constexpr std::array<std::pair<Indication, std::string_view>, 3> kIndications{{
    {Indication::TotalPassed, "TOTAL-PASSED"},
    {Indication::TotalFailed, "TOTAL-FAILED"},
    {Indication::Indeterminate, "INDETERMINATE"},
}};

// A new sub-indication needs a row here and a larger size, or nameOf returns an empty name for it.
constexpr std::array<std::pair<SubIndication, std::string_view>, 24> kSubIndications{{
    {SubIndication::FormatFailure, "FORMAT_FAILURE"},
    {SubIndication::HashFailure, "HASH_FAILURE"},
    {SubIndication::SigCryptoFailure, "SIG_CRYPTO_FAILURE"},
    {SubIndication::Revoked, "REVOKED"},
    {SubIndication::Expired, "EXPIRED"},
    {SubIndication::NotYetValid, "NOT_YET_VALID"},
    {SubIndication::SigConstraintsFailure, "SIG_CONSTRAINTS_FAILURE"},
    {SubIndication::ChainConstraintsFailure, "CHAIN_CONSTRAINTS_FAILURE"},
    {SubIndication::CertificateChainGeneralFailure, "CERTIFICATE_CHAIN_GENERAL_FAILURE"},
    {SubIndication::CryptoConstraintsFailure, "CRYPTO_CONSTRAINTS_FAILURE"},
    {SubIndication::PolicyProcessingError, "POLICY_PROCESSING_ERROR"},
    {SubIndication::SignaturePolicyNotAvailable, "SIGNATURE_POLICY_NOT_AVAILABLE"},
    {SubIndication::TimestampOrderFailure, "TIMESTAMP_ORDER_FAILURE"},
    {SubIndication::NoSigningCertificateFound, "NO_SIGNING_CERTIFICATE_FOUND"},
    {SubIndication::NoCertificateChainFound, "NO_CERTIFICATE_CHAIN_FOUND"},
    {SubIndication::RevokedNoPoe, "REVOKED_NO_POE"},
    {SubIndication::RevokedCaNoPoe, "REVOKED_CA_NO_POE"},
    {SubIndication::OutOfBoundsNoPoe, "OUT_OF_BOUNDS_NO_POE"},
    {SubIndication::OutOfBoundsNotRevoked, "OUT_OF_BOUNDS_NOT_REVOKED"},
    {SubIndication::CryptoConstraintsFailureNoPoe, "CRYPTO_CONSTRAINTS_FAILURE_NO_POE"},
    {SubIndication::NoPoe, "NO_POE"},
    {SubIndication::TryLater, "TRY_LATER"},
    {SubIndication::SignedDataNotFound, "SIGNED_DATA_NOT_FOUND"},
    {SubIndication::None, ""},
}};

}  // namespace

std::string_view nameOf(Indication indication) {
    for (const auto& [value, name] : kIndications) {
        if (value == indication) {
            return name;
        }
    }
    return {};
}

std::string uriOf(Indication indication) {
    std::string name(nameOf(indication));
    for (char& c : name) {
        // Only ASCII capitals change and the hyphen stays: "TOTAL-PASSED" ends the URI as
        // "total-passed".
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return "urn:etsi:019102:mainindication:" + name;
}

std::string_view nameOf(SubIndication subIndication) {
    for (const auto& [value, name] : kSubIndications) {
        if (value == subIndication) {
            return name;
        }
    }
    return {};
}

// Unlike the main indication, the name keeps its capitals here. None gives an empty string, not a
// URI with nothing after the last colon.
std::string uriOf(SubIndication subIndication) {
    return subIndication == SubIndication::None
               ? std::string()
               : "urn:etsi:019102:subindication:" + std::string(nameOf(subIndication));
}

// The match is exact and case-sensitive, so "total-passed" finds nothing.
std::optional<Indication> indicationNamed(std::string_view name) {
    for (const auto& [value, known] : kIndications) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<SubIndication> subIndicationNamed(std::string_view name) {
    for (const auto& [value, known] : kSubIndications) {
        // The row of None has an empty name; without this test an empty input would come back as
        // None instead of as no match.
        if (!known.empty() && known == name) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace notar2::validation
