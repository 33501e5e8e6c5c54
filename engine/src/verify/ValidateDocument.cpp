/*
 * Reads a document, collects the facts of each signature found in it and passes them together to
 * the policy's judgement. A document that cannot be parsed ends the work with a code, while a
 * signature that cannot be read becomes a finding and the loop goes on. The ids map links a
 * counter-signature to its parent through the elements they were read from.
 */
#include "verify/ValidateDocument.h"

#include <xercesc/dom/DOMElement.hpp>

#include <map>

#include "codes/ResultCodes.h"
#include "dsig/UrlResolver.h"
#include "paths/PathFailures.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "validation/Validator.h"
#include "verify/SignatureFinder.h"
#include "verify/SignatureReading.h"
#include "xml/DocumentParser.h"
#include "xml/ElementPath.h"
#include "xml/IdAttributes.h"
#include "xml/SafeParser.h"

namespace notar2 {

int32_t validateDocument(const DocumentValidation& request, validation::ValidationResult& result) {
    const validation::ValidationPolicy& policy = *request.policy;
    // Cleared before anything can fail, so an early return leaves no signatures but still the time
    // and the policy name.
    result = validation::ValidationResult{};
    result.validationTime = request.when;
    result.policyName = policy.name;

    SafeParser parser;
    ParsedDocument parsed;
    try {
        parsed = parseDocument(parser.parser(), request.fileName.c_str());
    } catch (...) {
        return recordCurrentException(kSignatureComputationFailed);
    }
    // Asked before the error count, because a cancelled parse also ends with an error and would
    // pass for malformed XML.
    checkProgress();
    if (parsed.errorCount > 0) {
        recordError(kXmlParseFailed, parsed.firstError);
        return kXmlParseFailed;
    }

    ReadingContext context;
    context.document = parsed.document;
    context.folder = referenceFolder(request.fileName);
    context.hmacPassword = request.hmacPassword;
    context.when = request.when;
    context.revocation = request.revocation;
    context.twice = registerIdAttributes(parsed.document);

    std::vector<validation::SignatureFacts> signatures;
    std::map<const xercesc::DOMElement*, std::string> ids;
    for (const FoundSignature& found : findSignatures(*parsed.document)) {
        checkProgress();
        // Counted from the signatures already stored: the first gets "signature-1".
        const std::string fallbackId = "signature-" + std::to_string(signatures.size() + 1);
        validation::SignatureFacts facts;
        try {
            facts = readSignature(*found.element, context, fallbackId);
        } catch (const RequestCancelled&) {
            throw;
        } catch (...) {
            // What the library could not read is a finding about this signature alone.
            facts = validation::SignatureFacts{};
            facts.id = fallbackId;
            facts.path = elementPath(*found.element);
            facts.formatProblems.push_back("The signature cannot be read.");
        }
        // A parent comes before its counter-signatures, so its Id is known by then.
        if (found.counterSigned != nullptr) {
            facts.parentId = ids[found.counterSigned];
        }
        // Unreadable signatures are entered too, under their fallback Id, so their
        // counter-signatures still find a parent.
        ids[found.element] = facts.id;
        signatures.push_back(std::move(facts));
    }
    result = validation::validateSignatures(std::move(signatures), policy, request.when);
    return kSuccess;
}

}  // namespace notar2
