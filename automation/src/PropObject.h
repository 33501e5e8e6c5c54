// Prop, the request: the eight values of NOTAR_PROP as properties (IProp), the signing
// options (IProp2: the digest; IProp3: the XAdES profile and time-stamping authority; IProp5:
// the signature scheme), Cancel (IProp4) and the validation options (IProp6).
#pragma once

#include <atomic>

#include "Module.h"
#include "Notar2COM.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/Dispatch.h"

namespace notar2::automation {

// Not published and not in the type library: a Prop of this server answers it with itself,
// which is how Notar tells its own Props, which can be cancelled, from a caller's.
inline constexpr IID IID_ServerProp = {
    0x37F45819, 0xC17D, 0x4BF7, {0x9A, 0xBC, 0x07, 0x58, 0x7C, 0x72, 0x90, 0x35}};

class Prop final : public com::DispatchImpl<IProp6, IID_IProp, IID_IProp2, IID_IProp3, IID_IProp4,
                                            IID_IProp5, IID_ServerProp> {
  public:
    // A new Prop with one reference for the caller; E_OUTOFMEMORY when it cannot be made.
    static HRESULT create(Prop** out) noexcept;

    // The Prop of this server behind `prop`, with a reference for the caller; empty for
    // another implementation of IProp.
    static com::ComPtr<Prop> ofServer(IProp& prop) noexcept;

    // Called when a request starts with this Prop: forgets an earlier Cancel and returns the
    // flag that the running request's Cancel sets.
    const std::atomic<bool>& beginRequest() noexcept;

    // Putting cFileNames starts a new request: the other strings of IProp go, the numbers and
    // the options stay.
    HRESULT get_cFileNames(BSTR* pVal) override;
    HRESULT put_cFileNames(BSTR newVal) override;
    HRESULT get_xmlNodePaths(BSTR* pVal) override;
    HRESULT put_xmlNodePaths(BSTR newVal) override;
    HRESULT get_sigType(int16_t* pVal) override;
    HRESULT put_sigType(int16_t newVal) override;
    HRESULT get_bShowDlg(int32_t* pVal) override;
    HRESULT put_bShowDlg(int32_t newVal) override;
    HRESULT get_bCheckCRL(int32_t* pVal) override;
    HRESULT put_bCheckCRL(int32_t newVal) override;
    HRESULT get_cURIId(BSTR* pVal) override;
    HRESULT put_cURIId(BSTR newVal) override;
    HRESULT get_cSigId(BSTR* pVal) override;
    HRESULT put_cSigId(BSTR newVal) override;
    HRESULT get_hmacPassword(BSTR* pVal) override;
    HRESULT put_hmacPassword(BSTR newVal) override;

    // An option, like sigType: a new cFileNames leaves it as it is.
    HRESULT get_DigestAlgorithm(BSTR* pVal) override;
    HRESULT put_DigestAlgorithm(BSTR newVal) override;
    HRESULT get_Profile(BSTR* pVal) override;
    HRESULT put_Profile(BSTR newVal) override;
    HRESULT get_TimestampUrl(BSTR* pVal) override;
    HRESULT put_TimestampUrl(BSTR newVal) override;
    HRESULT get_SignatureScheme(BSTR* pVal) override;
    HRESULT put_SignatureScheme(BSTR newVal) override;
    HRESULT get_ReportFormat(BSTR* pVal) override;
    HRESULT put_ReportFormat(BSTR newVal) override;
    HRESULT get_ValidationTime(BSTR* pVal) override;
    HRESULT put_ValidationTime(BSTR newVal) override;
    HRESULT get_PolicyFile(BSTR* pVal) override;
    HRESULT put_PolicyFile(BSTR newVal) override;

    // Safe from any thread while a request runs on another.
    HRESULT Cancel() override;

  private:
    Prop() noexcept : DispatchImpl(propTypeInfo()) {}
    ~Prop() override = default;

    ModuleLock lock_;
    com::Bstr fileNames_;
    com::Bstr nodePaths_;
    int16_t sigType_ = 0;
    int32_t showDialog_ = 0;
    int32_t checkCrl_ = 0;
    com::Bstr uriIds_;
    com::Bstr signatureId_;
    com::Bstr hmacPassword_;
    com::Bstr digestAlgorithm_;
    com::Bstr profile_;
    com::Bstr timestampUrl_;
    com::Bstr signatureScheme_;
    com::Bstr reportFormat_;
    com::Bstr validationTime_;
    com::Bstr policyFile_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace notar2::automation
