// Several files under one signature: detached (one file-URI reference each) or enveloping
// (one Object each: an XML member's document element, whose chosen elements are referenced,
// or any other file in Base64).
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>

#include <string>
#include <vector>

#include "codes/ResultCodes.h"
#include "dialogs/Dialogs.h"
#include "dsig/Signature.h"
#include "keys/SigningKey.h"
#include "mime/MimeTypes.h"
#include "paths/CarriedObjects.h"
#include "paths/FileContent.h"
#include "paths/PathFailures.h"
#include "paths/SigningPath.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/Trace.h"
#include "xades/XadesRequest.h"
#include "xml/DocumentParser.h"
#include "xml/IdAllocator.h"
#include "xml/IdAttributes.h"
#include "xml/NodePathWalk.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;

// The names before each ";" (one is added at the end when missing), up to the first empty
// name: "a.txt;;b.txt" names a.txt only.
std::vector<std::string> memberList(std::string names) {
    if (names.empty() || names.back() != ';') {
        names += ';';
    }
    std::vector<std::string> members;
    for (std::size_t start = 0, end;
         (end = names.find(';', start)) != std::string::npos && end != start; start = end + 1) {
        members.push_back(names.substr(start, end - start));
    }
    return members;
}

// The node-path entries of the XML members, each ended by "@"; missing ones are empty.
class NodePathEntries {
  public:
    explicit NodePathEntries(const char* entries) : rest_(entries != nullptr ? entries : "") {}
    std::string next() {
        const auto end = rest_.find('@');
        if (end == std::string::npos) {
            return {};
        }
        std::string entry = rest_.substr(0, end);
        rest_.erase(0, end + 1);
        return entry;
    }

  private:
    std::string rest_;
};

bool isXmlMember(const std::string& name) { return getFileExtension(name) == "xml"; }

// An XML member: its document element copied into `object`, the elements its entry selects
// given Ids and referenced.  Returns the path's failure code, or 1.
int32_t addXmlMember(const std::string& name, DOMElement* object, const std::string& entry,
                     Signature& signature, IdAllocator& ids, IdClaims& claims) {
    const ParsedDocument parsed = parseDocument(name.c_str());
    if (parsed.errorCount > 0) {
        recordError(kXmlParseFailed, parsed.firstError);
        return kXmlParseFailed;
    }
    writeTrace("Is XML? Yes.\r\n");
    auto* copy = static_cast<DOMElement*>(
        object->getOwnerDocument()->importNode(parsed.document->getDocumentElement(), true));
    object->appendChild(copy);
    claims.addExisting(copy);
    int32_t result = kSuccess;
    walkNodePaths(object, entry, SIG_TYPE_ENVELOPING, [&](DOMElement* current) {
        if (current == nullptr) {
            // The entry led to no element: nothing sound can be signed.
            recordError(kUnexpectedException, "The node path of " + name + " names no element.");
            result = kUnexpectedException;
            return false;
        }
        const std::string id = ids.next(claims);
        claims.claim(current, id);
        setIdAttribute(current, id);
        signature.addReference("#" + id);
        return true;
    });
    return result;
}

std::optional<ResultText> signFiles(const NOTAR_PROP& prop, const SigningOptions& options,
                                    const std::vector<std::string>& members, SigningKey& key,
                                    int32_t& code) {
    int32_t securityCode = kSecurityException;
    try {
        SignatureDocument frame(key, xadesRequestFor(prop, options));
        Signature& signature = frame.signature();
        DOMElement* element = frame.element();
        if (element == nullptr) {
            showMessageBox("Could not find <Signature> node");
            code = kSignatureCreationFailed;
            return std::nullopt;
        }
        IdAllocator ids(prop.cURIId);
        IdClaims claims;
        CarriedObjects carried;
        // The members' bytes: XML members parsed now, the others read while signing.
        if (Progress::current() != nullptr) {
            std::uint64_t total = 0;
            for (const std::string& member : members) {
                total += progressBytesOf(member);
            }
            beginProgress(NOTAR_PHASE_READING, total);
        }

        if (prop.sigType == SIG_TYPE_ENVELOPING) {
            NodePathEntries entries(prop.xmlNodePaths);
            std::string entry = entries.next();
            for (const std::string& member : members) {
                writeTrace("Parsing File.\r\n");
                DOMElement* object = appendObject(element);
                if (isXmlMember(member)) {
                    code = addXmlMember(member, object, entry, signature, ids, claims);
                    checkProgress();
                    if (code != kSuccess) {
                        return std::nullopt;
                    }
                    entry = entries.next();
                    continue;
                }
                writeTrace("Is XML? No.\r\n");
                const std::string id = ids.next(claims);
                claims.claim(object, id);
                carried.add(object, id, member);
                signature.addReference("#" + id)->appendBase64Transform();
            }
            if (const auto taken = claims.conflict()) {
                recordError(kSignatureComputationFailed, idTakenMessage(*taken));
                code = kSignatureComputationFailed;
                return std::nullopt;
            }
            // XML members whose entries select nothing are carried but not signed.  When that
            // is every member, the signature would vouch for nothing at all.
            if (signature->getReferenceList()->getSize() == 0) {
                recordError(kXmlFileWithoutNodePaths,
                            "No node path selects an element of the XML files.");
                code = kXmlFileWithoutNodePaths;
                return std::nullopt;
            }
        } else {
            for (const std::string& member : members) {
                signature.addReference(fileUri(member));
            }
        }

        writeTrace("Signing.\r\n");
        securityCode = kSignatureComputationFailed;
        checkProgress();
        code = signature.sign(key, carried.sources());
        checkProgress();
        if (code != kSuccess) {
            return std::nullopt;
        }
        endProgress();
        securityCode = kSecurityException;
        writeTrace("Getting the result.\r\n");
        return carried.write(frame.document());
    } catch (...) {
        code = recordCurrentException(securityCode);
        return std::nullopt;
    }
}

}  // namespace

NOTAR_RESULT SignFiles(NOTAR_PROP prop, const SigningOptions& options) {
    std::vector<std::string> members;
    PathFrame frame{"Entering SignFiles.\r\n", "Exiting SignFiles().\r\n", false, {}};
    frame.beforeKey = [&] {
        writeTrace("Counting files.\r\n");
        members = memberList(prop.cFileNames);
        return kSuccess;
    };
    return runSigningPath(prop, options, frame, [&](SigningKey& key, int32_t& code) {
        return signFiles(prop, options, members, key, code);
    });
}

}  // namespace notar2
