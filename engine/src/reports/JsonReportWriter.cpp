/*
 * Builds the report from the bottom up: small helpers turn facts and conclusions into JSON values,
 * signatureOf joins them into one object per signature, and writeJsonReport wraps the top-level
 * signatures and the text summary. Counter-signatures are reached only through signatureOf's
 * recursion over the tree from signatureTree, so a signature appears once, either at the top or
 * under its parent. In a signature object a missing single value is written as null and an empty
 * list as [], so its keys do not depend on its content.
 */
#include "reports/JsonReportWriter.h"

#include <nlohmann/json.hpp>

#include "reports/SignatureTree.h"
#include "reports/SummaryWriter.h"

namespace notar2::reports {
namespace {

using namespace validation;
// Names in the order a reader expects them, not sorted.
using json = nlohmann::ordered_json;

json timeOrNull(const std::optional<UtcSeconds>& time) {
    return time ? json(isoTime(*time)) : json(nullptr);
}

json subIndicationOf(const Conclusion& conclusion) {
    return conclusion.subIndication == SubIndication::None
               ? json(nullptr)
               : json(std::string(nameOf(conclusion.subIndication)));
}

const char* nameOf(ScopeType type) {
    switch (type) {
        case ScopeType::Full:
            return "FULL";
        case ScopeType::Partial:
            return "PARTIAL";
        case ScopeType::Digest:
            return "DIGEST";
        case ScopeType::SignedProperties:
            return "SIGNED_PROPERTIES";
    }
    // Reached only by a value that no case lists.
    return "FULL";
}

const char* nameOf(TimestampType type) {
    switch (type) {
        case TimestampType::Content:
            return "CONTENT";
        case TimestampType::Signature:
            return "SIGNATURE";
        case TimestampType::ValidationData:
            return "VALIDATION_DATA";
        case TimestampType::Archive:
            return "ARCHIVE";
    }
    return "SIGNATURE";
}

// NotChecked leaves the switch and ends as null, which keeps it apart from "unknown", the word for
// the status Unknown.
json revocationOf(const RevocationFacts& revocation) {
    switch (revocation.status) {
        case RevocationFacts::Status::Good:
            return "good";
        case RevocationFacts::Status::Revoked:
            return "revoked";
        case RevocationFacts::Status::Unknown:
            return "unknown";
        case RevocationFacts::Status::NotChecked:
            break;
    }
    return nullptr;
}

json scopeOf(const ScopeEntry& scope) {
    json entry = {{"type", nameOf(scope.type)},
                  {"what", scope.what},
                  {"referenceId", scope.referenceId},
                  {"flags", scope.flags}};
    // Unlike the nulls elsewhere, an empty MIME type leaves its key out altogether.
    if (!scope.mimeType.empty()) {
        entry["mimeType"] = scope.mimeType;
    }
    // Asks whether a size is set, not what it is: a known size of 0 is still written.
    if (scope.size) {
        entry["size"] = *scope.size;
    }
    return entry;
}

// The certificates keep the order of the chain, whose first one signatureOf reports as the signer.
// Starting from json::array() makes an empty chain come out as [], where a default json value
// would be null.
json chainOf(const ChainFacts& chain) {
    json certificates = json::array();
    for (const CertificateFacts& c : chain.certificates) {
        certificates.push_back({{"subject", c.subject},
                                {"issuer", c.issuer},
                                {"serialNumber", c.serialNumber},
                                {"notBefore", isoTime(c.notBefore)},
                                {"notAfter", isoTime(c.notAfter)},
                                {"trustAnchor", c.trustAnchor},
                                {"revocation", revocationOf(c.revocation)}});
    }
    return certificates;
}

// One flat list, errors first, then warnings, then infos; within a level the conclusion's own
// order is kept.
json messagesOf(const Conclusion& conclusion) {
    json messages = json::array();
    const auto add = [&](const char* level, const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            // Each inner pair starts with a string, which is what makes the library build an
            // object here and not an array of arrays.
            messages.push_back({{"level", level}, {"text", text}});
        }
    };
    add("error", conclusion.errors);
    add("warning", conclusion.warnings);
    add("info", conclusion.infos);
    return messages;
}

json timestampOf(const TimestampResult& stamp) {
    return {{"id", stamp.facts.id},
            {"type", nameOf(stamp.facts.type)},
            {"time", timeOrNull(stamp.facts.time)},
            {"indication", std::string(nameOf(stamp.conclusion.indication))},
            {"subIndication", subIndicationOf(stamp.conclusion)},
            {"authority", stamp.facts.authority},
            {"messages", messagesOf(stamp.conclusion)}};
}

// Calls itself for each counter-signature. The recursion ends because signatureTree has cut the
// loops of parents; `index` must be valid for both the result and the tree made from it.
json signatureOf(const ValidationResult& result, const SignatureTree& tree, std::size_t index) {
    const SignatureResult& signature = result.signatures[index];
    const SignatureFacts& facts = signature.facts;
    json scope = json::array();
    for (const ReferenceFacts& reference : facts.references) {
        scope.push_back(scopeOf(reference.scope));
    }
    json timestamps = json::array();
    for (const TimestampResult& stamp : signature.timestamps) {
        timestamps.push_back(timestampOf(stamp));
    }
    json counterSignatures = json::array();
    for (const std::size_t child : tree.children[index]) {
        counterSignatures.push_back(signatureOf(result, tree, child));
    }
    // An HMAC has no signing certificate to name, so signedBy is null for it even when a chain is
    // present. The emptiness test also guards the front() call below.
    const bool signer = !facts.hmac && !facts.chain.certificates.empty();
    return {{"id", facts.id},
            {"indication", std::string(nameOf(signature.conclusion.indication))},
            {"subIndication", subIndicationOf(signature.conclusion)},
            {"level", nameOf(facts.level)},
            {"hmac", facts.hmac},
            {"signedBy", signer ? json(facts.chain.certificates.front().subject) : json(nullptr)},
            {"signingTime", timeOrNull(facts.claimedSigningTime)},
            {"bestSignatureTime", timeOrNull(signature.bestSignatureTime)},
            {"signatureIntact", signature.signatureIntact()},
            {"referencesIntact", signature.referencesIntact()},
            {"scope", scope},
            {"certificateChain", chainOf(facts.chain)},
            {"timestamps", timestamps},
            {"counterSignatures", counterSignatures},
            {"messages", messagesOf(signature.conclusion)}};
}

}  // namespace

// A result without signatures still gives a full report: "signatures" is [] and the summary holds
// writeSummary's sentence for that case.
std::string writeJsonReport(const ValidationResult& result) {
    const SignatureTree tree = signatureTree(result);
    json signatures = json::array();
    for (const std::size_t root : tree.roots) {
        signatures.push_back(signatureOf(result, tree, root));
    }
    // The summary rides along, so that a tool prints what a person reads and decides on
    // what a program reads from one validation.
    const json report = {{"validationTime", isoTime(result.validationTime)},
                         {"policy", result.policyName},
                         {"signatures", signatures},
                         {"summary", writeSummary(result)}};
    // Text from certificates and documents need not be UTF-8: what is not becomes U+FFFD.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace notar2::reports
