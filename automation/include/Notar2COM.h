// Notar2COM.h - the scriptable objects of libnotar2com.so, for C++ callers that use them
// through their own function tables rather than by name.
//
// Create a Notar by its ProgID "Notar2COM.Notar.1" (or "Notar2COM.Notar"), ask it for a Prop
// with CreatePropObject, set cFileNames first and then the other properties, call Sign,
// Verify or (through INotar2) Validate, and read the returned Result.  Strings are BSTRs: a get
// hands out a new string the caller frees with SysFreeString; a put copies its argument.
#pragma once

#include <cstdint>

#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"
#include "notar2/com/Unknown.h"

// The type library NOTAR2COMLib, version 1.0.
inline constexpr GUID LIBID_NOTAR2COMLib = {
    0x269385D6, 0x5E42, 0x41C8, {0x98, 0xFB, 0x44, 0xB4, 0x49, 0xC0, 0x9C, 0x81}};

inline constexpr CLSID CLSID_Notar = {
    0x4CCF33D4, 0x55FF, 0x45DD, {0x95, 0x33, 0x26, 0x22, 0x9C, 0x51, 0x90, 0x8B}};
inline constexpr CLSID CLSID_Prop = {
    0xDD7BB293, 0xB482, 0x4FA0, {0xBE, 0x77, 0x6E, 0x51, 0x0B, 0x6E, 0x01, 0x09}};
inline constexpr CLSID CLSID_Result = {
    0x9217EECC, 0x1031, 0x4D4F, {0x8F, 0x40, 0x1A, 0x73, 0x26, 0xD7, 0x16, 0xFE}};

inline constexpr IID IID_INotar = {
    0x4276A52D, 0xD0B5, 0x4E28, {0xAC, 0x5D, 0x2E, 0x00, 0x9F, 0x93, 0x8E, 0x3A}};
inline constexpr IID IID_IProp = {
    0x86858C80, 0xC9D1, 0x4F94, {0x85, 0xA1, 0x0D, 0x41, 0x8A, 0x01, 0xB2, 0xE4}};
// IProp2 extends IProp; IProp itself stays as it was published.
inline constexpr IID IID_IProp2 = {
    0xDF6D8A23, 0xE51D, 0x4E25, {0xBC, 0xE5, 0xB2, 0x81, 0x2D, 0x59, 0x33, 0x10}};
// IProp3 extends IProp2, which stays as it was published.
inline constexpr IID IID_IProp3 = {
    0x0ED28973, 0x9F16, 0x4DC6, {0xB3, 0xA4, 0x9E, 0x33, 0xEE, 0xCF, 0x28, 0x65}};
// IProp4 extends IProp3, which stays as it was published.
inline constexpr IID IID_IProp4 = {
    0xF80756A3, 0xBCBC, 0x44FE, {0xAF, 0x9F, 0xE2, 0xD5, 0x66, 0x64, 0x0E, 0xA1}};
// IProp5 extends IProp4, which stays as it was published.
inline constexpr IID IID_IProp5 = {
    0xCEADCA5A, 0xD88F, 0x4733, {0xB5, 0x5E, 0xF0, 0x38, 0x11, 0x7E, 0x26, 0xAB}};
// IProp6 extends IProp5, which stays as it was published.
inline constexpr IID IID_IProp6 = {
    0x9A3023A7, 0x6BBB, 0x42DC, {0xBD, 0xA5, 0xF3, 0xF4, 0x4C, 0xDB, 0xD2, 0x13}};
// INotar2 extends INotar, which stays as it was published.
inline constexpr IID IID_INotar2 = {
    0x9D641847, 0xB9E4, 0x4D42, {0x88, 0x72, 0xCD, 0x13, 0x63, 0x86, 0x8B, 0x8C}};
inline constexpr IID IID_IResult = {
    0x7E3E0B58, 0x3466, 0x412F, {0x88, 0xE0, 0x4D, 0x41, 0x37, 0x18, 0x8B, 0x4F}};

// The request: one property per field of NOTAR_PROP.  Putting cFileNames empties
// xmlNodePaths, cSigId, cURIId and hmacPassword.
class IProp : public IDispatch {
  public:
    virtual HRESULT get_cFileNames(BSTR* pVal) = 0;
    virtual HRESULT put_cFileNames(BSTR newVal) = 0;
    virtual HRESULT get_xmlNodePaths(BSTR* pVal) = 0;
    virtual HRESULT put_xmlNodePaths(BSTR newVal) = 0;
    virtual HRESULT get_sigType(int16_t* pVal) = 0;
    virtual HRESULT put_sigType(int16_t newVal) = 0;
    virtual HRESULT get_bShowDlg(int32_t* pVal) = 0;
    virtual HRESULT put_bShowDlg(int32_t newVal) = 0;
    virtual HRESULT get_bCheckCRL(int32_t* pVal) = 0;
    virtual HRESULT put_bCheckCRL(int32_t newVal) = 0;
    virtual HRESULT get_cURIId(BSTR* pVal) = 0;
    virtual HRESULT put_cURIId(BSTR newVal) = 0;
    virtual HRESULT get_cSigId(BSTR* pVal) = 0;
    virtual HRESULT put_cSigId(BSTR newVal) = 0;
    virtual HRESULT get_hmacPassword(BSTR* pVal) = 0;
    virtual HRESULT put_hmacPassword(BSTR newVal) = 0;

  protected:
    ~IProp() = default;
};

// The request with signing options, which a Prop also offers.  IProp's members keep their
// places in the function table; the options follow them.  Putting cFileNames leaves the
// options as they are.
class IProp2 : public IProp {
  public:
    // Digest of the signature: "sha1" (also the empty default), "sha256", "sha384" or
    // "sha512", in any letter case.  Another value reaches the engine, which refuses it (-48).
    virtual HRESULT get_DigestAlgorithm(BSTR* pVal) = 0;
    virtual HRESULT put_DigestAlgorithm(BSTR newVal) = 0;

  protected:
    ~IProp2() = default;
};

// The XAdES options, after IProp2's members in the function table.  Putting cFileNames
// leaves them as they are.
class IProp3 : public IProp2 {
  public:
    // The signature's profile: empty for a plain XML signature (the default), "xades-b" or
    // "xades-t", in any letter case.  XAdES needs a certificate key (-53 with a password).
    virtual HRESULT get_Profile(BSTR* pVal) = 0;
    virtual HRESULT put_Profile(BSTR newVal) = 0;
    // The time-stamping authority's http:// or https:// address, which "xades-t" needs (-54
    // without it).
    virtual HRESULT get_TimestampUrl(BSTR* pVal) = 0;
    virtual HRESULT put_TimestampUrl(BSTR newVal) = 0;

  protected:
    ~IProp3() = default;
};

// Cancel, after IProp3's members in the function table.
class IProp4 : public IProp3 {
  public:
    // Asks a Sign or Verify that runs with this Prop, on another thread, to stop at the
    // engine's next safe point: its Result then carries -64 ("Cancelled by the caller") with
    // empty xml and status, and nothing was written.  A request that starts afterwards with
    // this Prop runs as usual; a Cancel before it starts is forgotten.
    virtual HRESULT Cancel() = 0;

  protected:
    ~IProp4() = default;
};

// The signature scheme, after IProp4's members in the function table.  Putting cFileNames
// leaves it as it is.
class IProp5 : public IProp4 {
  public:
    // How an RSA key signs: "pkcs1" (RSASSA-PKCS1-v1_5, also the empty default) or "pss"
    // (RSASSA-PSS: the method shaN-rsa-MGF1 after DigestAlgorithm), in any letter case.
    // Another value reaches the engine, which refuses it (-48), as it refuses "pss" with a
    // password (-48) and with a certificate whose key is not RSA (-5).
    virtual HRESULT get_SignatureScheme(BSTR* pVal) = 0;
    virtual HRESULT put_SignatureScheme(BSTR newVal) = 0;

  protected:
    ~IProp5() = default;
};

// The validation options, after IProp5's members in the function table; only Validate reads
// them.  Putting cFileNames leaves them as they are.
class IProp6 : public IProp5 {
  public:
    // The report Validate puts into Result.xml: "xml" (also the empty default) for an ETSI
    // TS 119 102-2 ValidationReport, "json" for the same findings as JSON, "summary" for the
    // lines a person reads; any letter case.  Another value gives -48.
    virtual HRESULT get_ReportFormat(BSTR* pVal) = 0;
    virtual HRESULT put_ReportFormat(BSTR newVal) = 0;
    // The time to validate at, an xsd:dateTime with its zone ("2026-12-18T09:30:00Z"); empty
    // for now.  Another text gives -48.
    virtual HRESULT get_ValidationTime(BSTR* pVal) = 0;
    virtual HRESULT put_ValidationTime(BSTR newVal) = 0;
    // A validation policy file (JSON); empty for the built-in policy.  One that cannot be
    // read gives -48.
    virtual HRESULT get_PolicyFile(BSTR* pVal) = 0;
    virtual HRESULT put_PolicyFile(BSTR newVal) = 0;

  protected:
    ~IProp6() = default;
};

// The answer: the fields of NOTAR_RESULT.  error is the engine's code, 1 on success.
class IResult : public IDispatch {
  public:
    virtual HRESULT get_xml(BSTR* pVal) = 0;
    virtual HRESULT put_xml(BSTR newVal) = 0;
    virtual HRESULT get_status(BSTR* pVal) = 0;
    virtual HRESULT put_status(BSTR newVal) = 0;
    virtual HRESULT get_error(int16_t* pVal) = 0;
    virtual HRESULT put_error(int16_t newVal) = 0;

  protected:
    ~IResult() = default;
};

// The entry object.  Sign and Verify return S_FALSE with no Result when the engine or its
// function cannot be found (after showing why); engine failures come back in Result.error.
// Sign asks the Prop for IProp2, IProp3 and IProp5: with an option other than its default it
// signs through the engine's signWithOptions, otherwise through sign.  With a Prop of this server
// (which can be cancelled) both go to signWithOptions and verifyWithOptions when the engine
// has them.
class INotar : public IDispatch {
  public:
    virtual HRESULT Sign(IProp* pProp, IResult** ppNotarResult) = 0;
    virtual HRESULT CreatePropObject(IProp** ppNotarProp) = 0;
    virtual HRESULT Verify(IProp* pProp, IResult** ppNotarResult) = 0;
    virtual HRESULT get_Version(BSTR* pVal) = 0;

  protected:
    ~INotar() = default;
};

// Validate, after INotar's members in the function table.
class INotar2 : public INotar {
  public:
    // Validates every signature of the document cFileNames names, through the engine's
    // validateWithOptions and the Prop's IProp6 options (their defaults for a Prop without
    // them).  Result.xml holds the report (empty for an XML report of a document without
    // signatures); status and error are what Verify gives for the first signature.  S_FALSE
    // with no Result when the engine or its function cannot be found, as Sign and Verify.
    virtual HRESULT Validate(IProp* pProp, IResult** ppNotarResult) = 0;

  protected:
    ~INotar2() = default;
};
