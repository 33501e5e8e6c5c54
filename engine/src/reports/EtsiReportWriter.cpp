/*
 * Writes a validation result as an ETSI validation report in XML. A first pass over the signatures
 * gives IDs to signatures, certificates, time-stamps and signed data, and lists the last three; a
 * second pass writes one report per signature, which refers to those objects by ID, and the listed
 * objects follow at the end. String keys built from positions or certificate contents link the two
 * passes, so both must build them with the same helpers. Elements appear in the order of the
 * calls, and each start needs its matching end on every way out of a method.
 */
#include "reports/EtsiReportWriter.h"

#include <cstddef>
#include <string>
#include <vector>

#include "reports/Base64.h"
#include "reports/SignatureTree.h"
#include "reports/XmlIds.h"
#include "reports/XmlText.h"
#include "reports/XmlWriter.h"

namespace notar2::reports {
namespace {

using namespace validation;

constexpr const char* kNamespace = "http://uri.etsi.org/19102/v1.4.1#";
constexpr const char* kProofByValidation = "urn:etsi:019102:poetype:validation";
constexpr const char* kCertificateObject = "urn:etsi:019102:validationObject:certificate";
constexpr const char* kTimestampObject = "urn:etsi:019102:validationObject:timestamp";
constexpr const char* kSignedDataObject = "urn:etsi:019102:validationObject:signedData";
constexpr const char* kBasicProcess = "urn:etsi:019102:validationprocess:Basic";
constexpr const char* kTimestampProcess = "urn:etsi:019102:validationprocess:LTVM";
// Our own names where the standard leaves the vocabulary open.
constexpr const char* kQualityPrefix = "urn:notar2:quality:";
constexpr const char* kMessagePrefix = "urn:notar2:message:";

// The key under which a certificate is one validation object, however many chains hold it.
std::string certificateKey(const CertificateFacts& c) {
    // The best identity at hand wins: the ID, then the encoded bytes, then the names with the
    // serial number. The prefixes keep a value of one kind from matching a value of another.
    if (!c.id.empty()) {
        return "certificate:" + c.id;
    }
    if (!c.der.empty()) {
        return "der:" + c.der;
    }
    return "named:" + c.subject + "\n" + c.issuer + "\n" + c.serialNumber;
}

// These keys use positions in the result, not the facts' own IDs, so two signatures with equal or
// empty IDs stay apart. The third time-stamp of the first signature is "timestamp:0:2".
std::string signatureKey(std::size_t s) { return "signature:" + std::to_string(s); }
std::string timestampKey(std::size_t s, std::size_t t) {
    return "timestamp:" + std::to_string(s) + ":" + std::to_string(t);
}
std::string dataKey(std::size_t s, std::size_t r) {
    return "data:" + std::to_string(s) + ":" + std::to_string(r);
}

// A reference to the signed properties covers part of the signature itself, so it gets no data
// object.
bool isSignedData(const ReferenceFacts& reference) {
    return reference.scope.type != ScopeType::SignedProperties;
}

// The attribute of the signature that a time-stamp of this type is.
const char* attributeOf(TimestampType type) {
    switch (type) {
        case TimestampType::Content:
            return "AllDataObjectsTimeStamp";
        case TimestampType::Signature:
            return "SignatureTimeStamp";
        case TimestampType::ValidationData:
            return "SigAndRefsTimeStamp";
        case TimestampType::Archive:
            return "ArchiveTimeStamp";
    }
    // Reached only by a value outside the enumerators; the switch has no default case.
    return "SignatureTimeStamp";
}

// Serves one report: the ID table, the object lists and the XML output fill up as write() runs. It
// keeps a reference to the result and pointers into it, so the result must outlive the writer and
// stay unchanged meanwhile.
class Writer {
  public:
    explicit Writer(const ValidationResult& result)
        : result_(result), tree_(signatureTree(result)) {}

    std::string write() {
        collectObjects();
        xml_.start("ValidationReport", {{"xmlns", kNamespace}});
        for (std::size_t s = 0; s < result_.signatures.size(); ++s) {
            xml_.start("SignatureValidationReport");
            writeSignatureReport(s);
            xml_.end();
        }
        // The container is left out altogether when there is nothing to put in it.
        if (!certificates_.empty() || !timestamps_.empty() || !data_.empty()) {
            xml_.start("SignatureValidationObjects");
            for (const CertificateFacts* certificate : certificates_) {
                writeCertificateObject(*certificate);
            }
            for (const auto& [s, t] : timestamps_) {
                writeTimestampObject(s, t);
            }
            for (const auto& [s, r] : data_) {
                writeDataObject(s, r);
            }
            xml_.end();
        }
        return xml_.finish();
    }

  private:
    // Gives every object its ID before any is written, as references may come first.
    void collectObjects() {
        for (std::size_t s = 0; s < result_.signatures.size(); ++s) {
            const SignatureResult& signature = result_.signatures[s];
            ids_.idFor(signatureKey(s), signature.facts.id, "S");
            collectChain(signature.facts.chain);
            for (std::size_t t = 0; t < signature.timestamps.size(); ++t) {
                ids_.idFor(timestampKey(s, t), signature.timestamps[t].facts.id, "T");
                timestamps_.emplace_back(s, t);
                collectChain(signature.timestamps[t].facts.chain);
            }
            const auto& references = signature.facts.references;
            for (std::size_t r = 0; r < references.size(); ++r) {
                if (isSignedData(references[r])) {
                    // The proposed ID counts references from 1 across the whole list, signed
                    // properties included: with the facts' ID "A", the reference at index 2
                    // proposes "A-data-3" even if an earlier one was skipped.
                    ids_.idFor(dataKey(s, r), signature.facts.id + "-data-" + std::to_string(r + 1),
                               "D");
                    data_.emplace_back(s, r);
                }
            }
        }
    }

    void collectChain(const ChainFacts& chain) {
        for (const CertificateFacts& certificate : chain.certificates) {
            const std::string key = certificateKey(certificate);
            // An empty answer means that the key has no ID yet. The first chain that holds a
            // certificate therefore adds it, and later chains share that ID instead of producing a
            // second object.
            if (ids_.find(key).empty()) {
                ids_.idFor(key, certificate.id, "C");
                certificates_.push_back(&certificate);
            }
        }
    }

    std::string certificateId(const CertificateFacts& c) const {
        return ids_.find(certificateKey(c));
    }

    // `ids` may hold several IDs separated by spaces, as it does for the signed data of a
    // signature.
    void reference(std::string_view name, std::string ids) {
        xml_.empty(name, {{"VOReference", std::move(ids)}});
    }

    // Pass an empty `object` when no validation object backs the time; the POEObject element is
    // then omitted.
    void poe(std::string_view name, UtcSeconds time, const std::string& object) {
        xml_.start(name);
        xml_.element("POETime", isoTime(time));
        xml_.element("TypeOfProof", kProofByValidation);
        if (!object.empty()) {
            reference("POEObject", object);
        }
        xml_.end();
    }

    // Where a signature stands, for another signature's report to point at it.
    void signatureReference(std::string_view name, const SignatureFacts& facts) {
        xml_.start(name);
        // The XPath locates the signature in its document; without one, the facts' ID is written
        // as plain information.
        if (!facts.path.empty()) {
            xml_.empty("XAdESSignaturePtr", {{"XPath", facts.path}});
        } else {
            xml_.element("OtherInformation", facts.id);
        }
        xml_.end();
    }

    void writeSignatureReport(std::size_t s) {
        const SignatureResult& signature = result_.signatures[s];
        const SignatureFacts& facts = signature.facts;

        xml_.start("SignatureIdentifier", {{"id", ids_.find(signatureKey(s))}});
        xml_.element("HashOnly", "false");
        xml_.element("DocHashOnly", "false");
        xml_.element("DAIdentifier", facts.id);
        // The parent is null for a signature that countersigns nothing, and the element is then
        // skipped.
        if (const SignatureResult* parent = tree_.parent[s]) {
            xml_.start("OtherInformation");
            signatureReference("SignatureReference", parent->facts);
            xml_.end();
        }
        xml_.end();

        xml_.start("ValidationTimeInfo");
        xml_.element("ValidationTime", isoTime(result_.validationTime));
        // Without a proven time the validation time stands in. provingTimestamp returns nothing in
        // that case, so no time-stamp is named as the proof.
        poe("BestSignatureTime", signature.bestSignatureTime.value_or(result_.validationTime),
            provingTimestamp(s));
        xml_.end();

        std::string signedData;
        for (std::size_t r = 0; r < facts.references.size(); ++r) {
            if (isSignedData(facts.references[r])) {
                // Joins the IDs with single spaces, so D1 and D2 become "D1 D2". The filter must
                // match the one in collectObjects, since a reference skipped there has no ID to
                // find.
                signedData += (signedData.empty() ? "" : " ") + ids_.find(dataKey(s, r));
            }
        }
        if (!signedData.empty()) {
            xml_.start("SignersDocument");
            reference("SignersDocumentRepresentation", signedData);
            xml_.end();
        }

        writeAttributes(s);

        // The first certificate of the chain is the signer's; an empty chain leaves out the whole
        // SignerInformation element.
        const CertificateFacts* signer =
            facts.chain.certificates.empty() ? nullptr : &facts.chain.certificates.front();
        if (signer) {
            xml_.start("SignerInformation");
            reference("SignerCertificate", certificateId(*signer));
            if (!signer->subject.empty()) {
                xml_.element("Signer", signer->subject);
            }
            xml_.end();
        }

        xml_.start("SignatureQuality");
        xml_.element("SignatureQualityInformation",
                     uriText(std::string(kQualityPrefix) + nameOf(facts.level)));
        xml_.end();

        xml_.start("SignatureValidationProcess");
        // A time-stamp validation step among the signature's steps is enough to select the
        // time-stamp process, whatever the outcome of that step.
        bool stamped = false;
        for (const auto& step : signature.steps) {
            stamped = stamped || step.first == Step::TimestampValidation;
        }
        xml_.element("SignatureValidationProcessID", stamped ? kTimestampProcess : kBasicProcess);
        xml_.end();

        std::vector<std::string> related;
        for (std::size_t t = 0; t < signature.timestamps.size(); ++t) {
            related.push_back(ids_.find(timestampKey(s, t)));
        }
        writeStatus(signature.conclusion, facts.chain, related);
    }

    // The signature time-stamp whose time is the best signature time, if one is.
    std::string provingTimestamp(std::size_t s) const {
        const SignatureResult& signature = result_.signatures[s];
        // The loop does not run at all without a best signature time. That also makes the
        // comparison below sound: both sides are optional, and two empty ones would compare equal.
        for (std::size_t t = 0; t < signature.timestamps.size() && signature.bestSignatureTime;
             ++t) {
            const TimestampResult& stamp = signature.timestamps[t];
            // Only a signature time-stamp that passed can be the proof; if several carry the same
            // time, the first is named.
            if (stamp.facts.type == TimestampType::Signature && stamp.conclusion.passed() &&
                stamp.facts.time == signature.bestSignatureTime) {
                return ids_.find(timestampKey(s, t));
            }
        }
        return {};
    }

    void writeAttributes(std::size_t s) {
        const SignatureResult& signature = result_.signatures[s];
        const SignatureFacts& facts = signature.facts;
        // A plain XML signature has no signed attribute for its certificate, so at that level
        // SigningCertificate is not written even when the signer is known.
        const bool xades = facts.level != SignatureLevel::XmlDsig;
        const bool hasSigner = facts.signingCertificateFound && !facts.chain.certificates.empty();
        // Mirrors the test in the time-stamp loop below, which skips stamps without a time;
        // counting such stamps here could open an element that stays empty.
        const bool anyStampTime = [&] {
            for (const TimestampResult& stamp : signature.timestamps) {
                if (stamp.facts.time) {
                    return true;
                }
            }
            return false;
        }();
        // Each clause matches one block below. A new kind of attribute needs its own clause here,
        // or a signature that has only that kind loses it.
        if (!facts.claimedSigningTime && !(xades && hasSigner) && facts.dataObjectFormats.empty() &&
            !anyStampTime && tree_.children[s].empty()) {
            return;  // the element may not be empty
        }
        xml_.start("SignatureAttributes");
        if (facts.claimedSigningTime) {
            xml_.start("SigningTime", {{"Signed", "true"}});
            xml_.element("Time", isoTime(*facts.claimedSigningTime));
            xml_.end();
        }
        if (xades && hasSigner) {
            xml_.start("SigningCertificate", {{"Signed", "true"}});
            reference("AttributeObject", certificateId(facts.chain.certificates.front()));
            xml_.end();
        }
        for (const std::string& format : facts.dataObjectFormats) {
            xml_.start("DataObjectFormat", {{"Signed", "true"}});
            xml_.element("MimeType", format);
            xml_.end();
        }
        for (std::size_t t = 0; t < signature.timestamps.size(); ++t) {
            const TimestampFacts& stamp = signature.timestamps[t].facts;
            if (!stamp.time) {
                continue;  // the attribute needs the time; the object stands below all the same
            }
            // A content time-stamp is made before the signature and covered by it; the other types
            // are added afterwards and so are unsigned.
            const bool isSigned = stamp.type == TimestampType::Content;
            xml_.start(attributeOf(stamp.type), {{"Signed", isSigned ? "true" : "false"}});
            reference("AttributeObject", ids_.find(timestampKey(s, t)));
            xml_.element("TimeStampValue", isoTime(*stamp.time));
            xml_.end();
        }
        // The children are indexes into the result's signatures, each one a countersignature of
        // this signature.
        for (const std::size_t child : tree_.children[s]) {
            xml_.start("CounterSignature", {{"Signed", "false"}});
            signatureReference("CounterSignature", result_.signatures[child].facts);
            xml_.end();
        }
        xml_.end();
    }

    // Shared by signatures and time-stamps. A signature passes the IDs of its time-stamps as
    // `related`; a time-stamp passes none.
    void writeStatus(const Conclusion& conclusion, const ChainFacts& chain,
                     const std::vector<std::string>& related) {
        xml_.start("SignatureValidationStatus");
        xml_.element("MainIndication", uriOf(conclusion.indication));
        if (conclusion.subIndication != SubIndication::None) {
            xml_.element("SubIndication", uriOf(conclusion.subIndication));
        }
        const auto& certificates = chain.certificates;
        // The chain runs from the signer to its last certificate, so only the last one is checked
        // for being the trust anchor.
        const bool anchored = !certificates.empty() && certificates.back().trustAnchor;
        const bool messages =
            !conclusion.errors.empty() || !conclusion.warnings.empty() || !conclusion.infos.empty();
        // Opened only if at least one of the parts below has something to write.
        if (!certificates.empty() || !related.empty() || messages) {
            xml_.start("AssociatedValidationReportData");
            if (anchored) {
                reference("TrustAnchor", certificateId(certificates.back()));
            }
            if (!certificates.empty()) {
                xml_.start("CertificateChain");
                reference("SigningCertificate", certificateId(certificates.front()));
                // Covers what lies strictly between the two ends: of four certificates, indexes 1
                // and 2. The last is written separately, because its element name depends on
                // whether it is the anchor.
                for (std::size_t i = 1; i + 1 < certificates.size(); ++i) {
                    reference("IntermediateCertificate", certificateId(certificates[i]));
                }
                // A chain of one has already been written as the signing certificate and must not
                // be listed again as its own end.
                if (certificates.size() > 1) {
                    reference(anchored ? "TrustAnchor" : "IntermediateCertificate",
                              certificateId(certificates.back()));
                }
                xml_.end();
            }
            for (const std::string& object : related) {
                reference("RelatedValidationObject", object);
            }
            if (!certificates.empty()) {
                // Only the first certificate's revocation is reported here, not that of its
                // issuers.
                writeRevocation(certificates.front());
            }
            if (messages) {
                xml_.start("AdditionalValidationReportData");
                writeMessages("error", conclusion.errors);
                writeMessages("warning", conclusion.warnings);
                writeMessages("info", conclusion.infos);
                xml_.end();
            }
            xml_.end();
        }
        xml_.end();
    }

    void writeRevocation(const CertificateFacts& certificate) {
        const RevocationFacts& revocation = certificate.revocation;
        // The element states a revocation time, so a certificate that is not revoked, or is
        // revoked at an unknown time, gets none.
        if (revocation.status != RevocationFacts::Status::Revoked || !revocation.revokedAt) {
            return;
        }
        xml_.start("RevocationStatusInformation");
        reference("ValidationObjectId", certificateId(certificate));
        xml_.element("RevocationTime", isoTime(*revocation.revokedAt));
        xml_.end();
    }

    // One ReportData element per message, with the level in its type, such as
    // "urn:notar2:message:error". An empty list writes nothing, so the caller decides whether the
    // enclosing element is needed.
    void writeMessages(const std::string& level, const std::vector<std::string>& messages) {
        for (const std::string& message : messages) {
            xml_.start("ReportData");
            xml_.element("Type", kMessagePrefix + level);
            xml_.element("Value", message);
            xml_.end();
        }
    }

    void writeCertificateObject(const CertificateFacts& certificate) {
        xml_.start("ValidationObject", {{"id", certificateId(certificate)}});
        xml_.element("ObjectType", kCertificateObject);
        xml_.start("ValidationObjectRepresentation");
        // Without the encoded bytes the subject name stands for the certificate.
        if (!certificate.der.empty()) {
            xml_.element("base64", base64(certificate.der));
        } else {
            xml_.element("direct", certificate.subject);
        }
        xml_.end();
        poe("POE", result_.validationTime, {});
        xml_.end();
    }

    // A time-stamp is itself a validated signature, so its object carries a nested report with its
    // own time, signer and status. The nested best signature time is the validation time, not the
    // time the stamp asserts, and names no proof.
    void writeTimestampObject(std::size_t s, std::size_t t) {
        const TimestampResult& stamp = result_.signatures[s].timestamps[t];
        xml_.start("ValidationObject", {{"id", ids_.find(timestampKey(s, t))}});
        xml_.element("ObjectType", kTimestampObject);
        // The facts keep the token's verdict, not its bytes: it is named by its Id.
        xml_.start("ValidationObjectRepresentation");
        xml_.element("direct", stamp.facts.id);
        xml_.end();
        poe("POE", result_.validationTime, {});
        xml_.start("ValidationReport");
        xml_.start("ValidationTimeInfo");
        xml_.element("ValidationTime", isoTime(result_.validationTime));
        poe("BestSignatureTime", result_.validationTime, {});
        xml_.end();
        const auto& certificates = stamp.facts.chain.certificates;
        if (!certificates.empty()) {
            xml_.start("SignerInformation");
            reference("SignerCertificate", certificateId(certificates.front()));
            // The authority's name from the facts is preferred; the certificate's subject is the
            // fallback, and if both are empty the Signer element is left out.
            const std::string& name = stamp.facts.authority.empty() ? certificates.front().subject
                                                                    : stamp.facts.authority;
            if (!name.empty()) {
                xml_.element("Signer", name);
            }
            xml_.end();
        }
        writeStatus(stamp.conclusion, stamp.facts.chain, {});
        xml_.end();
        xml_.end();
    }

    void writeDataObject(std::size_t s, std::size_t r) {
        const ReferenceFacts& reference = result_.signatures[s].facts.references[r];
        xml_.start("ValidationObject", {{"id", ids_.find(dataKey(s, r))}});
        xml_.element("ObjectType", kSignedDataObject);
        xml_.start("ValidationObjectRepresentation");
        // The described scope is preferred as the representation, with the raw URI as the
        // fallback. The URI gets its own element only if it is not empty.
        xml_.element("direct", reference.scope.what.empty() ? reference.uri : reference.scope.what);
        if (!reference.uri.empty()) {
            xml_.element("URI", uriText(reference.uri));
        }
        xml_.end();
        xml_.end();
    }

    const ValidationResult& result_;
    const SignatureTree tree_;
    XmlIds ids_;
    XmlWriter xml_;
    // Points into the chains of result_, one entry per distinct certificate in the order first
    // met, which is also the order of the objects in the report.
    std::vector<const CertificateFacts*> certificates_;
    std::vector<std::pair<std::size_t, std::size_t>> timestamps_;  // signature, time-stamp
    std::vector<std::pair<std::size_t, std::size_t>> data_;        // signature, reference
};

}  // namespace

std::string writeEtsiReport(const ValidationResult& result) { return Writer(result).write(); }

}  // namespace notar2::reports
