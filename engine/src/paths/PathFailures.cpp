/*
 * Turns whatever exception a signing path has caught into one recorded message and one result
 * code. A noted token failure is looked for first; otherwise the exception is rethrown here and
 * sorted by type, so the paths share one mapping.
 */
#include "paths/PathFailures.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xsec/framework/XSECException.hpp>

#include <exception>
#include <string>

#include "codes/ResultCodes.h"
#include "keys/TokenFailure.h"
#include "runtime/LastError.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

int32_t record(int32_t code, const std::string& message) {
    recordError(code, message);
    return code;
}

}  // namespace

int32_t recordCurrentException(int32_t securityCode) {
    // A token that refused or went away while the library signed explains the failure better
    // than whatever the library made of it.
    if (std::optional<TokenFailure> failure = takeTokenFailure()) {
        return record(failure->code, failure->message);
    }
    try {
        // Rethrows what the caller's handler holds; with no exception being handled this would end
        // the process. The library exceptions need handlers of their own, since they do not derive
        // from std::exception.
        throw;
    } catch (const XSECException& e) {
        return record(securityCode, toUtf8(e.getMsg()));
    } catch (const xercesc::XMLException& e) {
        return record(kXmlParseFailed, toUtf8(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        return record(kDomException, "DOMException error code: " + std::to_string(e.code) +
                                         "\nMessage: " + toUtf8(e.getMessage()));
    } catch (const char* text) {
        // A std::string must not be built from a null pointer, so a null text is recorded as
        // empty.
        return record(kUnexpectedException, text != nullptr ? text : "");
    } catch (const std::exception& e) {
        return record(kUnexpectedException, e.what());
    } catch (...) {
        return record(kUnexpectedException, "");
    }
}

}  // namespace notar2
