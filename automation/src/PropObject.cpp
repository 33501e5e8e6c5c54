/*
 * Keeps the values of one request between the caller's puts and the engine's run. Strings go in
 * and out as copies through the helpers of Properties.h, so no BSTR is shared with the caller.
 * Putting cFileNames clears the other strings of IProp, so it has to come first. beginRequest and
 * Cancel meet in one atomic flag, by which another thread reaches a running request.
 */
#include "PropObject.h"

#include <new>

#include "Properties.h"

namespace notar2::automation {

HRESULT Prop::create(Prop** out) noexcept {
    *out = new (std::nothrow) Prop();
    // The nothrow new yields null when memory runs out; an exception could not leave this noexcept
    // function.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The void pointer goes back to IProp6, the type it was stored as, before the downcast: a direct
// cast to Prop would skip any adjustment between base and object. Where the query fails, the empty
// pointer is returned.
com::ComPtr<Prop> Prop::ofServer(IProp& prop) noexcept {
    void* found = nullptr;
    com::ComPtr<Prop> own;
    if (SUCCEEDED(prop.QueryInterface(IID_ServerProp, &found)) && found != nullptr) {
        // Answered with the IProp6 of a Prop, and its reference.
        own.attach(static_cast<Prop*>(static_cast<IProp6*>(found)));
    }
    return own;
}

// The flag carries no other data between threads, so relaxed order is enough. The reference points
// into this object, so the Prop must be kept alive as long as the flag is read.
const std::atomic<bool>& Prop::beginRequest() noexcept {
    cancelled_.store(false, std::memory_order_relaxed);
    return cancelled_;
}

// Raises the flag and returns at once, without waiting for the request to stop. With no request
// running it still answers S_OK, and the next beginRequest clears it.
HRESULT Prop::Cancel() {
    cancelled_.store(true, std::memory_order_relaxed);
    return S_OK;
}

HRESULT Prop::get_cFileNames(BSTR* pVal) { return getString(fileNames_, pVal); }

HRESULT Prop::put_cFileNames(BSTR newVal) {
    const HRESULT hr = putString(fileNames_, newVal);
    // Clearing waits for the copy to succeed, so a failed put leaves the earlier request whole. An
    // empty cFileNames succeeds too and clears the rest.
    if (SUCCEEDED(hr)) {
        nodePaths_.reset();
        signatureId_.reset();
        uriIds_.reset();
        hmacPassword_.reset();
    }
    return hr;
}

HRESULT Prop::get_xmlNodePaths(BSTR* pVal) { return getString(nodePaths_, pVal); }
HRESULT Prop::put_xmlNodePaths(BSTR newVal) { return putString(nodePaths_, newVal); }

HRESULT Prop::get_sigType(int16_t* pVal) { return getNumber(sigType_, pVal); }
HRESULT Prop::put_sigType(int16_t newVal) {
    sigType_ = newVal;
    return S_OK;
}

HRESULT Prop::get_bShowDlg(int32_t* pVal) { return getNumber(showDialog_, pVal); }
HRESULT Prop::put_bShowDlg(int32_t newVal) {
    showDialog_ = newVal;
    return S_OK;
}

HRESULT Prop::get_bCheckCRL(int32_t* pVal) { return getNumber(checkCrl_, pVal); }
HRESULT Prop::put_bCheckCRL(int32_t newVal) {
    checkCrl_ = newVal;
    return S_OK;
}

HRESULT Prop::get_cURIId(BSTR* pVal) { return getString(uriIds_, pVal); }
HRESULT Prop::put_cURIId(BSTR newVal) { return putString(uriIds_, newVal); }

HRESULT Prop::get_cSigId(BSTR* pVal) { return getString(signatureId_, pVal); }
HRESULT Prop::put_cSigId(BSTR newVal) { return putString(signatureId_, newVal); }

HRESULT Prop::get_hmacPassword(BSTR* pVal) { return getString(hmacPassword_, pVal); }
HRESULT Prop::put_hmacPassword(BSTR newVal) { return putString(hmacPassword_, newVal); }

HRESULT Prop::get_DigestAlgorithm(BSTR* pVal) { return getString(digestAlgorithm_, pVal); }
HRESULT Prop::put_DigestAlgorithm(BSTR newVal) { return putString(digestAlgorithm_, newVal); }

HRESULT Prop::get_Profile(BSTR* pVal) { return getString(profile_, pVal); }
HRESULT Prop::put_Profile(BSTR newVal) { return putString(profile_, newVal); }
HRESULT Prop::get_TimestampUrl(BSTR* pVal) { return getString(timestampUrl_, pVal); }
HRESULT Prop::put_TimestampUrl(BSTR newVal) { return putString(timestampUrl_, newVal); }
HRESULT Prop::get_SignatureScheme(BSTR* pVal) { return getString(signatureScheme_, pVal); }
HRESULT Prop::put_SignatureScheme(BSTR newVal) { return putString(signatureScheme_, newVal); }

HRESULT Prop::get_ReportFormat(BSTR* pVal) { return getString(reportFormat_, pVal); }
HRESULT Prop::put_ReportFormat(BSTR newVal) { return putString(reportFormat_, newVal); }
HRESULT Prop::get_ValidationTime(BSTR* pVal) { return getString(validationTime_, pVal); }
HRESULT Prop::put_ValidationTime(BSTR newVal) { return putString(validationTime_, newVal); }
HRESULT Prop::get_PolicyFile(BSTR* pVal) { return getString(policyFile_, pVal); }
HRESULT Prop::put_PolicyFile(BSTR newVal) { return putString(policyFile_, newVal); }

}  // namespace notar2::automation
