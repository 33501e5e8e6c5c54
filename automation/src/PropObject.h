// Prop, the request: the eight values of NOTAR_PROP as properties (IProp), and the signing
// options (IProp2: the digest; IProp3: the XAdES profile and time-stamping authority).
#pragma once

#include "Module.h"
#include "Notar2COM.h"
#include "notar2/com/Bstr.h"
#include "notar2/com/Dispatch.h"

namespace notar2::automation {

class Prop final : public com::DispatchImpl<IProp3, IID_IProp, IID_IProp2> {
  public:
    // A new Prop with one reference for the caller; E_OUTOFMEMORY when it cannot be made.
    static HRESULT create(Prop** out) noexcept;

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
};

}  // namespace notar2::automation
