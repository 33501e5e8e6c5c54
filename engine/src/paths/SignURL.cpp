// Signing a web or FTP resource: a detached signature whose one reference is the URL; the
// library fetches the resource (through the engine's resolver) to digest it.
#include <xercesc/framework/XMLFormatter.hpp>

#include <iostream>

#include "codes/ResultCodes.h"
#include "dsig/Signature.h"
#include "keys/SigningKey.h"
#include "paths/PathFailures.h"
#include "paths/SigningPath.h"
#include "paths/SigningPaths.h"
#include "runtime/LastError.h"
#include "runtime/Progress.h"
#include "runtime/Trace.h"
#include "xades/XadesRequest.h"
#include "xml/NodeTextWriter.h"

namespace notar2 {
namespace {

std::optional<ResultText> signUrl(const NOTAR_PROP& prop, const SigningOptions& options,
                                  SigningKey& key, int32_t& code) {
    int32_t securityCode = kSecurityException;
    try {
        writeTrace("Parsing File.\r\n");
        SignatureDocument frame(key, xadesRequestFor(prop, options));
        if (!frame.created()) {
            code = kSignatureCreationFailed;
            return std::nullopt;
        }
        Signature& signature = frame.signature();
        // The URL byte for byte: no escaping, no normalisation.
        signature.addReference(prop.cFileNames);

        writeTrace("Signing.\r\n");
        securityCode = kSignatureCreationFailed;  // a resource that cannot be read fails here
        // The resource's download reports its own progress.
        code = signature.sign(key);
        checkProgress();
        if (code != kSuccess) {
            return std::nullopt;
        }
        securityCode = kSecurityException;

        writeTrace("Getting the result.\r\n");
        StreamFormatTarget target;
        xercesc::XMLFormatter formatter("UTF-8", nullptr, &target, xercesc::XMLFormatter::NoEscapes,
                                        xercesc::XMLFormatter::UnRep_CharRef);
        writeNode(std::cout, frame.document(), formatter);
        return ResultText(sharedOutputStream());
    } catch (...) {
        code = recordCurrentException(securityCode);
        return std::nullopt;
    }
}

}  // namespace

NOTAR_RESULT SignURL(NOTAR_PROP prop, const SigningOptions& options) {
    PathFrame frame{"Entering SignURL.\r\n", "Exiting SignURL().\r\n", true, {}};
    frame.beforeKey = [] {
        sharedOutputStream().clear();
        return kSuccess;
    };
    return runSigningPath(prop, options, frame, [&](SigningKey& key, int32_t& code) {
        return signUrl(prop, options, key, code);
    });
}

}  // namespace notar2
