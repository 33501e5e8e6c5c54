#include "verify/ValidateDocument.h"

#include <xercesc/dom/DOMElement.hpp>

#include <filesystem>

#include "codes/ResultCodes.h"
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
namespace {

// The folder below which the document's references may name local files.
std::string documentFolder(const std::string& name) {
    if (name.find("://") != std::string::npos && name.rfind("file://", 0) != 0) {
        return "/nonexistent";  // a remote document names no local files
    }
    std::error_code error;
    return std::filesystem::absolute(name, error).parent_path().string();
}

}  // namespace

int32_t validateDocument(const DocumentValidation& request, validation::ValidationResult& result) {
    const validation::ValidationPolicy& policy = *request.policy;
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
    checkProgress();
    if (parsed.errorCount > 0) {
        recordError(kXmlParseFailed, parsed.firstError);
        return kXmlParseFailed;
    }

    ReadingContext context;
    context.document = parsed.document;
    context.folder = documentFolder(request.fileName);
    context.hmacPassword = request.hmacPassword;
    context.when = request.when;
    context.revocation = request.revocation;
    context.twice = registerIdAttributes(parsed.document);

    std::vector<validation::SignatureFacts> signatures;
    for (const FoundSignature& found : findSignatures(*parsed.document)) {
        checkProgress();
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
        if (found.counterSigned != nullptr) {
            // The parent was read before: its facts hold the Id it is known by.
            for (const auto& parent : signatures) {
                if (parent.path == elementPath(*found.counterSigned)) {
                    facts.parentId = parent.id;
                }
            }
        }
        signatures.push_back(std::move(facts));
    }
    result = validation::validateSignatures(std::move(signatures), policy, request.when);
    return kSuccess;
}

}  // namespace notar2
