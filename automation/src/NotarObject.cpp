/*
 * Sign, Verify and Validate all run through request, which loads the engine, chooses one of its
 * exports, converts the Prop into the engine's records and copies the answer into a new Result.
 * Failures before the engine runs come back as the HRESULT, while the engine's own code travels
 * inside the Result. The engine is loaded for each call and declared outside the try block, so the
 * answer's strings are released while its FreeString is still mapped.
 */
#include "NotarObject.h"

#include <new>
#include <optional>
#include <string>

#include <notar2/EllipticSignature.h>

#include "EngineLibrary.h"
#include "EngineRequest.h"
#include "Messages.h"
#include "PropObject.h"
#include "ResultObject.h"
#include "ValidationOptions.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/ComPtr.h"

namespace notar2::automation {
namespace {

// The engine's answer to one request, carried into a new Result.
enum class Operation { Sign, Verify, Validate };

// S_FALSE passes a SUCCEEDED test, so a caller has to look at the returned pointer, which request
// has already set to null.
HRESULT missingFunction(const char* symbol) {
    showMessage(std::string("Can't find ") + symbol + "() function in Notar2.dll.");
    return S_FALSE;
}

HRESULT request(Operation operation, IProp* prop, IResult** out) {
    if (prop == nullptr || out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // Made before the engine is loaded, so that a document is not signed when there is no Result
    // to carry the answer.
    com::ComPtr<Result> result;
    HRESULT hr = Result::create(result.put());
    if (FAILED(hr)) {
        return hr;
    }
    const bool signing = operation == Operation::Sign;
    const bool validating = operation == Operation::Validate;
    const std::optional<EngineLibrary> engine = EngineLibrary::load();
    if (!engine) {
        showMessage(signing ? "Can't find: \"" + engineFallbackPath() + "\"."
                            : std::string("Can't find Notar2.dll."));
        return S_FALSE;
    }
    try {
        // Options other than the defaults need signWithOptions.  A Prop of this server can be
        // cancelled, which needs the options as well; any other request without options goes
        // to sign or verifySignature exactly as it always did.  Validation has only the one
        // function, with options.
        const EngineOptions options = signing ? EngineOptions::read(*prop) : EngineOptions::none();
        const bool needsOptions = validating || !options.isDefault();
        const com::ComPtr<Prop> cancellable = Prop::ofServer(*prop);
        const char* const optionedSymbol = signing      ? NOTAR2_SIGNWITHOPTIONS_SYMBOL
                                           : validating ? NOTAR2_VALIDATEWITHOPTIONS_SYMBOL
                                                        : NOTAR2_VERIFYWITHOPTIONS_SYMBOL;
        const char* const plainSymbol = signing ? NOTAR2_SIGN_SYMBOL : NOTAR2_VERIFY_SYMBOL;
        // signWithOptions, verifyWithOptions and validateWithOptions share their type, as sign
        // and verifySignature do.
        const auto optioned = needsOptions || cancellable
                                  ? engine->function<NOTAR2_SIGNWITHOPTIONS_FN>(optionedSymbol)
                                  : nullptr;
        // With options in use, a missing optioned export leaves both pointers null and the call is
        // reported as missing, rather than signing without the requested options. With default
        // options on a cancellable Prop, the same gap falls back to the plain export, which gets
        // no record and so cannot be cancelled.
        const auto plain = needsOptions || optioned != nullptr
                               ? nullptr
                               : engine->function<NOTAR2_SIGN_FN>(plainSymbol);
        if (plain == nullptr && optioned == nullptr) {
            return missingFunction(needsOptions ? optionedSymbol : plainSymbol);
        }
        // Owns the strings that record() only points to, so it has to outlive the engine call and
        // the key check after it; options does the same for the options record.
        const EngineRequest engineRequest = EngineRequest::read(*prop, signing);
        NOTAR_OPTIONS record = options.record();
        const ValidationOptions validation =
            validating ? ValidationOptions::read(*prop) : ValidationOptions::none();
        validation.applyTo(record);
        if (cancellable) {
            // Begun just before the engine call, so an earlier Cancel does not count against this
            // request. The reference in cancellable keeps the Prop alive until the call is over.
            watchCancel(record, cancellable->beginRequest());
        }
        const EngineAnswer answer(*engine, optioned != nullptr
                                               ? optioned(engineRequest.record(), &record)
                                               : plain(engineRequest.record()));
        // A shallow copy: answer still owns the engine's strings and frees them even when shown is
        // replaced below. refusedStatus is declared outside the condition so that its buffer lasts
        // until putAnswer has copied it.
        NOTAR_RESULT shown = answer.get();
        std::string refusedStatus;
        // A plain request answers as sign() would: it refuses a key that is not RSA once the
        // certificate is checked, before any signature value.
        if (signing && !needsOptions && optioned != nullptr && shown.xml != nullptr &&
            signedWithEllipticCurveKey(shown.xml, engineRequest.sigType(),
                                       engineRequest.record().cFileNames)) {
            refusedStatus = shown.status != nullptr ? shown.status : "";
            // Only the third character changes, so "111" becomes "11X"; a status of two characters
            // or fewer is kept as it is.
            if (refusedStatus.size() > 2) {
                refusedStatus[2] = 'X';
            }
            // The null xml becomes an empty string in the Result, so the signature already made
            // does not reach the caller.
            shown = {nullptr, refusedStatus.data(), kKeyRefusedBySign};
        }
        // Verify passes false here, which leaves the xml of the new Result untouched.
        putAnswer(shown, signing || validating, *result);
    } catch (const std::bad_alloc&) {
        // An exception must not cross the interface; by this point unwinding has already released
        // the answer, if there was one.
        return E_OUTOFMEMORY;
    }
    // Adds the caller's reference; the ComPtr drops its own on return.
    return result->QueryInterface(IID_IResult, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT Notar::create(Notar** out) noexcept {
    *out = new (std::nothrow) Notar();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT Notar::Sign(IProp* pProp, IResult** ppNotarResult) {
    return request(Operation::Sign, pProp, ppNotarResult);
}

HRESULT Notar::Verify(IProp* pProp, IResult** ppNotarResult) {
    return request(Operation::Verify, pProp, ppNotarResult);
}

HRESULT Notar::Validate(IProp* pProp, IResult** ppNotarResult) {
    return request(Operation::Validate, pProp, ppNotarResult);
}

HRESULT Notar::CreatePropObject(IProp** ppNotarProp) {
    if (ppNotarProp == nullptr) {
        return E_POINTER;
    }
    *ppNotarProp = nullptr;
    com::ComPtr<Prop> prop;
    const HRESULT hr = Prop::create(prop.put());
    if (FAILED(hr)) {
        return hr;
    }
    // The caller receives plain IProp and reaches the later options by asking that pointer for
    // IProp2 to IProp6.
    return prop->QueryInterface(IID_IProp, reinterpret_cast<void**>(ppNotarProp));
}

HRESULT Notar::get_Version(BSTR* pVal) {
    if (pVal == nullptr) {
        return E_POINTER;
    }
    *pVal = nullptr;
    const std::optional<EngineLibrary> engine = EngineLibrary::load();
    if (!engine) {
        showMessage("Can't find Notar2.dll.");
        return S_FALSE;
    }
    const auto getVersion = engine->function<NOTAR2_GETVERSION_FN>(NOTAR2_GETVERSION_SYMBOL);
    if (getVersion == nullptr) {
        showMessage("Can't find getVersion() function in Notar2.dll.");
        return S_FALSE;
    }
    char buffer[NOTAR2_TEXT_BUFFER_SIZE] = {};
    getVersion(buffer);
    // Ends the text inside the buffer even if the engine filled it to the last byte, so the
    // conversion cannot read past it.
    buffer[sizeof buffer - 1] = '\0';
    *pVal = com::bstrFromUtf8(buffer);
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace notar2::automation
