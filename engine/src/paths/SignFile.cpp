// Signing one file of any kind: detached (a file-URI reference) or enveloping (the file's
// bytes carried in Base64 inside the signature).
#include <xsec/dsig/DSIGReference.hpp>

#include "codes/ResultCodes.h"
#include "dsig/Signature.h"
#include "keys/SigningKey.h"
#include "paths/CarriedObjects.h"
#include "paths/FileContent.h"
#include "paths/PathFailures.h"
#include "paths/SigningPath.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/Trace.h"
#include "xades/XadesRequest.h"

namespace notar2 {
namespace {

// Serves as the Object's Id and, after "#", as the reference's URI; the two must match for the
// reference to find the Object.
constexpr const char* kObjectId = "data1";

// Builds the blank signature, adds its one reference, signs, then serialises. An empty return
// means failure, with the reason in `code`.
std::optional<ResultText> signFile(const NOTAR_PROP& prop, const SigningOptions& options,
                                   SigningKey& key, int32_t& code) {
    try {
        writeTrace("Parsing File.\r\n");
        SignatureDocument frame(key, xadesRequestFor(prop, options));
        if (!frame.created()) {
            code = kSignatureCreationFailed;
            return std::nullopt;
        }
        Signature& signature = frame.signature();

        const std::string fileName = prop.cFileNames;
        // Stays empty for a detached signature, and write() then returns the plain serialised
        // document.
        CarriedObjects carried;
        if (prop.sigType == SIG_TYPE_ENVELOPING) {
            carried.add(appendObject(frame.element()), kObjectId, fileName);
            // The digest is taken over the decoded text: the file's own bytes.
            signature.addReference(std::string("#") + kObjectId)->appendBase64Transform();
        } else {
            signature.addReference(fileUri(fileName));
        }

        writeTrace("Signing.\r\n");
        // The enveloping total comes from the file already opened by add(), the detached one from
        // the file system, where an unknown size counts as 0.
        beginProgress(NOTAR_PHASE_READING, prop.sigType == SIG_TYPE_ENVELOPING
                                               ? carried.bytes()
                                               : progressBytesOf(fileName));
        checkProgress();
        // The Object still holds only its placeholder here, so the file's bytes are supplied by Id
        // through sources().
        code = signature.sign(key, carried.sources());
        checkProgress();
        if (code != kSuccess) {
            return std::nullopt;
        }
        endProgress();
        writeTrace("Getting result.\r\n");
        // Must come last: write() may take over the carried file's own text block for the result,
        // so `carried` is not to be used again.
        return carried.write(frame.document());
    } catch (...) {
        code = recordCurrentException(kSecurityException);
        return std::nullopt;
    }
}

}  // namespace

NOTAR_RESULT SignFile(NOTAR_PROP prop, const SigningOptions& options) {
    // No beforeKey step is set, since cFileNames is taken whole as one name and there is no list
    // to split.
    const PathFrame frame{"Entering SignFile()\r\n", "Exiting SignFile().\r\n", false, {}};
    return runSigningPath(prop, options, frame, [&](SigningKey& key, int32_t& code) {
        return signFile(prop, options, key, code);
    });
}

}  // namespace notar2
