// The rows of the nine code samples, one table per variant.  Each row adds one line: `blank`
// empty lines, then the text with {FILES}, {PATHS}, {TYPE}, {PASSWORD}, {CRL} and {DIGEST}
// replaced, when its condition holds (CodeSamples.h).  The trailing comments number the rows;
// O1, O2... are the rows of a signing with a digest other than SHA-1.
#include "CodeSamples.h"

namespace notar2::wizard {
namespace {

// clang-format off

// C interface, "VC++ 6": its first rows.
constexpr SampleRow kCppHead[] = {
    {1, R"(#include "stdafx.h")"},  // V1
    {1, R"(#include "Notar2.h")"},  // V2
    {0, R"(#include "windows.h")"},  // V3
};

// C interface, "BCB 6": its first rows.
constexpr SampleRow kBcbHead[] = {
    {0, R"(#include <vcl.h>)"},  // B1
    {0, R"(#pragma hdrstop)"},  // B2
    {1, R"(#include "Notar2.h")"},  // B3
};

// C interface, "VC++ 6" and "BCB 6": the rows they share.
constexpr SampleRow kCInterfaceBody[] = {
    {2, R"(#include <iostream>)"},  // 4
    {0, R"(#include <string.h>)", Condition::O},  // O1
    {0, R"(using namespace std;)"},  // 5
    {2, R"(void main())"},  // 6
    {0, R"({)"},  // 7
    {0, R"(  NOTAR_PROP prop;)"},  // 8
    {0, R"(  prop.cFileNames   = "{FILES}";)"},  // 9
    {0, R"(  prop.xmlNodePaths = "{PATHS}";)", Condition::P},  // 10
    {0, R"(  prop.xmlNodePaths = NULL;)", Condition::N},  // 11
    {0, R"(  prop.sigType      = {TYPE};)", Condition::S},  // 12
    {0, R"(  prop.bShowDlg     = true;)", Condition::D},  // 13
    {0, R"(  prop.bCheckCRL    = {CRL};)", Condition::D},  // 14
    {0, R"(  prop.cURIId       = NULL;)", Condition::S},  // 15
    {0, R"(  prop.hmacPassword = "{PASSWORD}";)", Condition::H},  // 16
    {0, R"(  prop.hmacPassword = NULL;)", Condition::NotH},  // 17
    {1, R"(  NOTAR_OPTIONS options;)", Condition::O},  // O2
    {0, R"(  memset(&options, 0, sizeof(options));)", Condition::O},  // O3
    {0, R"(  options.cbSize          = sizeof(options);)", Condition::O},  // O4
    {0, R"(  options.digestAlgorithm = "{DIGEST}";)", Condition::O},  // O5
    {1, R"(  HINSTANCE nOtar2DLL = LoadLibrary("notar2");)"},  // 18
    {1, R"(  NOTAR_RESULT (*fnSign)(NOTAR_PROP);)", Condition::SAndNotO},  // 19
    {0, R"(  fnSign=(NOTAR_RESULT (*)(NOTAR_PROP)) GetProcAddress(nOtar2DLL,"sign");)", Condition::SAndNotO},  // 20
    {1, R"(  NOTAR_RESULT (*fnSignWithOptions)(NOTAR_PROP, const NOTAR_OPTIONS*);)", Condition::O},  // O6
    {0, R"(  fnSignWithOptions=(NOTAR_RESULT (*)(NOTAR_PROP, const NOTAR_OPTIONS*)) GetProcAddress(nOtar2DLL,"signWithOptions");)", Condition::O},  // O7
    {1, R"(  NOTAR_RESULT result = fnSign(prop);)", Condition::SAndNotO},  // 21
    {1, R"(  NOTAR_RESULT result = fnSignWithOptions(prop, &options);)", Condition::O},  // O8
    {1, R"(  cout << "Result: " << result.xml;)", Condition::S},  // 22
    {1, R"(  NOTAR_RESULT (*fnVerify)(NOTAR_PROP);)", Condition::V},  // 23
    {0, R"(  fnVerify=(NOTAR_RESULT (*)(NOTAR_PROP)) GetProcAddress(nOtar2DLL,"verifySignature");)", Condition::V},  // 24
    {1, R"(  NOTAR_RESULT result = fnVerify(prop);)", Condition::V, 1},  // 25
    {0, R"(  cout << "Status: " << result.status;)"},  // 26
    {1, R"(  void (*fnFree)(char*);)"},  // 27
    {0, R"(  fnFree=(void (*)(char*)) GetProcAddress(nOtar2DLL,"FreeString");)"},  // 28
    {1, R"(  fnFree(result.xml);)", Condition::S},  // 29
    {0, R"(  fnFree(result.status);)"},  // 30
    {1, R"(  if (nOtar2DLL != NULL))"},  // 31
    {0, R"(    FreeLibrary(nOtar2DLL);)"},  // 32
    {0, R"(})"},  // 33
};

// C interface, "Delphi".  Row 42 always writes False.
constexpr SampleRow kDelphiRows[] = {
    {1, R"(program myapp;)"},  // 1
    {0, R"({$APPTYPE CONSOLE})"},  // 2
    {1, R"(uses Windows, SysUtils;)"},  // 3
    {1, R"(const)"},  // 4
    {0, R"(  SIG_TYPE_DETACHED               = 0;)"},  // 5
    {0, R"(  SIG_TYPE_ENVELOPED              = 1;)"},  // 6
    {0, R"(  SIG_TYPE_ENVELOPING             = 2;)"},  // 7
    {1, R"(type)"},  // 8
    {0, R"(  NOTAR_PROP = record)"},  // 9
    {0, R"(    cFileNames  : PChar;)"},  // 10
    {0, R"(    xmlNodePaths: PChar;)"},  // 11
    {0, R"(    sigType     : Integer;)"},  // 12
    {0, R"(    bShowDlg    : Boolean;)"},  // 13
    {0, R"(    bCheckCRL   : Boolean;)"},  // 14
    {0, R"(    cURIId      : PChar;)"},  // 15
    {0, R"(    cSigId      : PChar;)"},  // 16
    {0, R"(    hmacPassword: PChar;)"},  // 17
    {0, R"(  end;)"},  // 18
    {0, R"(  PNOTAR_PROP = ^NOTAR_PROP;)"},  // 19
    {1, R"(  NOTAR_RESULT = record)"},  // 20
    {0, R"(    xml   : PChar;)"},  // 21
    {0, R"(    status: PChar;)"},  // 22
    {0, R"(    error : Integer;)"},  // 23
    {0, R"(  end;)"},  // 24
    {0, R"(  PNOTAR_RESULT = ^NOTAR_RESULT;)"},  // 25
    {1, R"(  NOTAR_OPTIONS = record)", Condition::O},  // O1
    {0, R"(    cbSize         : Cardinal;)", Condition::O},  // O2
    {0, R"(    digestAlgorithm: PChar;)", Condition::O},  // O3
    {0, R"(  end;)", Condition::O},  // O4
    {0, R"(  PNOTAR_OPTIONS = ^NOTAR_OPTIONS;)", Condition::O},  // O5
    {1, R"(  SignFuncPtr = function(prop: NOTAR_PROP): NOTAR_RESULT; cdecl;)", Condition::SAndNotO},  // 26
    {1, R"(  SignWithOptionsFuncPtr = function(prop: NOTAR_PROP; options: PNOTAR_OPTIONS): NOTAR_RESULT; cdecl;)", Condition::O},  // O6
    {1, R"(  VerifyFuncPtr = function(prop: NOTAR_PROP): NOTAR_RESULT; cdecl;)", Condition::V},  // 27
    {0, R"(  FreeFuncPtr = procedure(str: PCHAR); cdecl;)"},  // 28
    {0, R"(var)"},  // 29
    {0, R"(  prop: NOTAR_PROP;)"},  // 30
    {0, R"(  Notar2Dll: HMODULE;)"},  // 31
    {0, R"(  fnSign: SignFuncPtr;)", Condition::SAndNotO},  // 32
    {0, R"(  fnSignWithOptions: SignWithOptionsFuncPtr;)", Condition::O},  // O7
    {0, R"(  options: NOTAR_OPTIONS;)", Condition::O},  // O8
    {0, R"(  fnVerify: VerifyFuncPtr;)", Condition::V},  // 33
    {0, R"(  fnFree: FreeFuncPtr;)"},  // 34
    {0, R"(  result: NOTAR_RESULT;)"},  // 35
    {1, R"(begin)"},  // 36
    {1, R"(  prop.cFileNames   := '{FILES}';)"},  // 37
    {0, R"(  prop.xmlNodePaths := '{PATHS}';)", Condition::P},  // 38
    {0, R"(  prop.xmlNodePaths := nil;)", Condition::N},  // 39
    {0, R"(  prop.sigType      := {TYPE};)", Condition::S},  // 40
    {0, R"(  prop.bShowDlg     := True;)", Condition::D},  // 41
    {0, R"(  prop.bCheckCRL    := False;)", Condition::D},  // 42
    {0, R"(  prop.cURIId       := nil;)", Condition::S},  // 43
    {0, R"(  prop.hmacPassword := '{PASSWORD}';)", Condition::H},  // 44
    {0, R"(  prop.hmacPassword := nil;)", Condition::SAndNotH},  // 45
    {0, R"(  prop.hmacPassword := '';)", Condition::V},  // 46
    {1, R"(  FillChar(options, SizeOf(options), 0);)", Condition::O},  // O9
    {0, R"(  options.cbSize          := SizeOf(options);)", Condition::O},  // O10
    {0, R"(  options.digestAlgorithm := '{DIGEST}';)", Condition::O},  // O11
    {1, R"(  Notar2Dll := LoadLibrary('nOtar2');)"},  // 47
    {1, R"(  fnSign := GetProcAddress(Notar2Dll, 'sign');)", Condition::SAndNotO},  // 48
    {1, R"(  fnSignWithOptions := GetProcAddress(Notar2Dll, 'signWithOptions');)", Condition::O},  // O12
    {1, R"(  fnVerify := GetProcAddress(Notar2Dll, 'verifySignature');)", Condition::V},  // 49
    {1, R"(  result := fnSign(prop);)", Condition::SAndNotO},  // 50
    {1, R"(  result := fnSignWithOptions(prop, @options);)", Condition::O},  // O13
    {1, R"(  result := fnVerify(prop);)", Condition::V},  // 51
    {1, R"(  WriteLn('Error: '  + IntToStr(result.error));)"},  // 52
    {0, R"(  WriteLn('Status: ' + result.status);)"},  // 53
    {0, R"(  WriteLn('Result: ' + result.xml);)", Condition::S},  // 54
    {1, R"(  fnFree := GetProcAddress(Notar2Dll, 'FreeString');)"},  // 55
    {1, R"(  fnFree(result.status);)"},  // 56
    {0, R"(  fnFree(result.xml);)", Condition::S},  // 57
    {1, R"(  if ( Notar2Dll <> 0 ) then)"},  // 58
    {0, R"(    FreeLibrary(Notar2Dll);)"},  // 59
    {1, R"(end.)"},  // 60
};

// Automation, "VC++ 6".  "\\r\\n" in rows 45, 49 and 53 is text of the sample.
constexpr SampleRow kCppComRows[] = {
    {1, R"(#include "stdafx.h")"},  // 1
    {0, R"(#include "windows.h")"},  // 2
    {0, R"(#include <atlbase.h>)"},  // 3
    {0, R"(CComModule _Module;)"},  // 4
    {0, R"(#include <atlcom.h>)"},  // 5
    {0, R"(#include "notar2.h")"},  // 6
    {1, R"(int main(int argc, char* argv[]))"},  // 7
    {0, R"({)"},  // 8
    {0, R"(  HRESULT hr;)"},  // 9
    {1, R"(  CoInitialize(NULL);)"},  // 10
    {1, R"(  {)"},  // 11
    {1, R"(    CComPtr<IDispatch> spDisp;)"},  // 12
    {0, R"(    hr = spDisp.CoCreateInstance(L"Notar2COM.Notar.1");)"},  // 13
    {0, R"(    if(FAILED(hr)) return hr;)"},  // 14
    {0, R"(    CComDispatchDriver spMyApp = spDisp;)"},  // 15
    {1, R"(    CComVariant vaProp;)"},  // 16
    {0, R"(    hr = spMyApp.Invoke0(L"CreatePropObject", &vaProp);)"},  // 17
    {0, R"(    if(FAILED(hr)) return hr;)"},  // 18
    {1, R"(    CComDispatchDriver spProp = vaProp.pdispVal;)"},  // 19
    {1, R"(    hr = spProp.PutPropertyByName(L"cFileNames", &CComVariant(L"{FILES}"));)"},  // 20
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::S},  // 21
    {1, R"(    hr = spProp.PutPropertyByName(L"xmlNodePaths", &CComVariant(L"{PATHS}"));)", Condition::P},  // 22
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::P},  // 23
    {1, R"(    hr = spProp.PutPropertyByName(L"sigType", &CComVariant({TYPE}));)", Condition::S},  // 24
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::S},  // 25
    {1, R"(    hr = spProp.PutPropertyByName(L"DigestAlgorithm", &CComVariant(L"{DIGEST}"));)", Condition::O},  // O1
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::O},  // O2
    {1, R"(    hr = spProp.PutPropertyByName(L"bShowDlg", &CComVariant(true));)", Condition::D},  // 26
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::D},  // 27
    {1, R"(    hr = spProp.PutPropertyByName(L"bCheckCRL", &CComVariant({CRL}));)", Condition::D},  // 28
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::D},  // 29
    {1, R"(    hr = spProp.PutPropertyByName(L"hmacPassword", &CComVariant(L"{PASSWORD}"));)", Condition::H},  // 30
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::H},  // 31
    {1, R"(    CComVariant vaRes;)"},  // 32
    {0, R"(    hr = spMyApp.Invoke1(L"sign", &vaProp, &vaRes);)", Condition::S},  // 33
    {0, R"(    hr = spMyApp.Invoke1(L"verify", &vaProp, &vaRes);)", Condition::V},  // 34
    {1, R"(    if(FAILED(hr)) return hr;)"},  // 35
    {1, R"(    CComDispatchDriver spRes = vaRes.pdispVal;)"},  // 36
    {1, R"(    CComVariant vaErrorText;)"},  // 37
    {0, R"(    hr = spRes.GetPropertyByName(L"error", &vaErrorText);)"},  // 38
    {0, R"(    if(FAILED(hr)) return hr;)"},  // 39
    {0, R"(    if(vaErrorText.vt != VT_BSTR))"},  // 40
    {0, R"(    {)"},  // 41
    {0, R"(      hr = vaErrorText.ChangeType(VT_BSTR);)"},  // 42
    {0, R"(      if(FAILED(hr)) return hr;)"},  // 43
    {0, R"(    })"},  // 44
    {0, R"(    printf("Error code: %ls\r\n", vaErrorText.bstrVal);)"},  // 45
    {1, R"(    CComVariant vaStatusText;)"},  // 46
    {0, R"(    hr = spRes.GetPropertyByName(L"status", &vaStatusText);)"},  // 47
    {0, R"(    if(FAILED(hr)) return hr;)"},  // 48
    {0, R"(    printf("Status: %ls\r\n", vaStatusText.bstrVal);)"},  // 49
    {1, R"(    CComVariant vaXMLText;)", Condition::S},  // 50
    {0, R"(    hr = spRes.GetPropertyByName(L"xml", &vaXMLText);)", Condition::S},  // 51
    {0, R"(    if(FAILED(hr)) return hr;)", Condition::S},  // 52
    {0, R"(    printf("XML: %ls\r\n", vaXMLText.bstrVal);)", Condition::S},  // 53
    {1, R"(  })"},  // 54
    {1, R"(  CoUninitialize();)"},  // 55
    {1, R"(  return 0;)"},  // 56
    {0, R"(})"},  // 57
};

// Automation, "Delphi".
constexpr SampleRow kDelphiComRows[] = {
    {1, R"(program Project1;)"},  // 1
    {0, R"({$APPTYPE CONSOLE})"},  // 2
    {1, R"(uses)"},  // 3
    {0, R"(  SysUtils, ComObj, Windows, Classes, ActiveX, Variants;)"},  // 4
    {1, R"(const)"},  // 5
    {0, R"(  SIG_TYPE_DETACHED               = 0;)"},  // 6
    {0, R"(  SIG_TYPE_ENVELOPED              = 1;)"},  // 7
    {0, R"(  SIG_TYPE_ENVELOPING             = 2;)"},  // 8
    {1, R"(var)"},  // 9
    {0, R"(  Notar, prop, res: Variant;)"},  // 10
    {1, R"(begin)"},  // 11
    {0, R"(  CoInitialize(nil);)"},  // 12
    {1, R"(  Notar := CreateOleObject('Notar2COM.Notar.1');)"},  // 13
    {0, R"(  prop  := Notar.CreatePropObject;)"},  // 14
    {0, R"(  prop.cFileNames   := '{FILES}';)"},  // 15
    {0, R"(  prop.xmlNodePaths := '{PATHS}';)", Condition::P},  // 16
    {0, R"(  prop.sigType      := {TYPE};)", Condition::S},  // 17
    {0, R"(  prop.DigestAlgorithm := '{DIGEST}';)", Condition::O},  // O1
    {0, R"(  prop.hmacPassword := '{PASSWORD}';)", Condition::H},  // 18
    {0, R"(  prop.hmacPassword := '';)", Condition::V},  // 19
    {0, R"(  prop.bShowDlg     := True;)", Condition::D},  // 20
    {0, R"(  prop.bCheckCRL    := {CRL};)", Condition::D},  // 21
    {1, R"(  res := notar.sign(prop);)", Condition::S},  // 22
    {1, R"(  res := notar.verify(prop);)", Condition::V},  // 23
    {1, R"(  WriteLn( 'Error: '  + VarToStr(res.error));)"},  // 24
    {0, R"(  WriteLn( 'Status: ' + res.status);)"},  // 25
    {0, R"(  WriteLn( 'XML: '    + res.xml);)", Condition::S},  // 26
    {1, R"(  CoUninitialize();)"},  // 27
    {0, R"(end.)"},  // 28
};

// Automation, "JScript".
constexpr SampleRow kJScriptRows[] = {
    {1, R"(var notar = new ActiveXObject("Notar2COM.Notar.1");)"},  // 1
    {1, R"(var prop = notar.CreatePropObject();)"},  // 2
    {1, R"(var SIG_TYPE_DETACHED   = 0;)"},  // 3
    {0, R"(var SIG_TYPE_ENVELOPED  = 1;)"},  // 4
    {0, R"(var SIG_TYPE_ENVELOPING = 2;)"},  // 5
    {1, R"(prop.cFileNames   = "{FILES}";)"},  // 6
    {0, R"(prop.xmlNodePaths = "{PATHS}";)", Condition::P},  // 7
    {0, R"(prop.sigType      = {TYPE};)", Condition::S},  // 8
    {0, R"(prop.DigestAlgorithm = "{DIGEST}";)", Condition::O},  // O1
    {0, R"(prop.hmacPassword = "{PASSWORD}";)", Condition::H},  // 9
    {0, R"(prop.hmacPassword = "";)", Condition::V},  // 10
    {0, R"(prop.bShowDlg     = true;)", Condition::D},  // 11
    {0, R"(prop.bCheckCRL    = {CRL};)", Condition::D},  // 12
    {1, R"(var res = notar.sign(prop);)", Condition::S},  // 13
    {1, R"(var res = notar.verify(prop);)", Condition::V},  // 14
    {1, R"(WScript.StdOut.WriteLine("Error code:  " + res.error);)"},  // 15
    {0, R"(WScript.StdOut.WriteLine("Status:  " + res.status);)"},  // 16
    {0, R"(WScript.StdOut.WriteLine("XML:  " + res.xml);)", Condition::S},  // 17
};

// Automation, "VBScript".
constexpr SampleRow kVBScriptRows[] = {
    {1, R"(Set notar = CreateObject("Notar2COM.Notar.1"))"},  // 1
    {0, R"(Set prop = notar.CreatePropObject())"},  // 2
    {1, R"(SIG_TYPE_DETACHED   = 0)"},  // 3
    {0, R"(SIG_TYPE_ENVELOPED  = 1)"},  // 4
    {0, R"(SIG_TYPE_ENVELOPING = 2)"},  // 5
    {1, R"(prop.cFileNames   = "{FILES}")"},  // 6
    {0, R"(prop.xmlNodePaths = "{PATHS}")", Condition::P},  // 7
    {0, R"(prop.sigType      = {TYPE})", Condition::S},  // 8
    {0, R"(prop.DigestAlgorithm = "{DIGEST}")", Condition::O},  // O1
    {0, R"(prop.hmacPassword = "{PASSWORD}")", Condition::H},  // 9
    {0, R"(prop.hmacPassword = "")", Condition::V},  // 10
    {0, R"(prop.bShowDlg     = True)", Condition::D},  // 11
    {0, R"(prop.bCheckCRL    = {CRL})", Condition::D},  // 12
    {1, R"(Set res = notar.sign(prop))", Condition::S},  // 13
    {1, R"(Set res = notar.verify(prop))", Condition::V},  // 14
    {1, R"(WScript.StdOut.WriteLine("Error:  " & res.error))"},  // 15
    {0, R"(WScript.StdOut.WriteLine("Status:  " & res.status))"},  // 16
    {0, R"(WScript.StdOut.WriteLine("XML:  " & res.xml))", Condition::S},  // 17
};

// C interface, "Python": the engine through the notar2 package.  The document goes to standard
// output so that it can be redirected into a file; the exit status is 0 on success, 3 when a
// certificate check failed (the document is still written) and 1 on any other failure.
constexpr SampleRow kPythonRows[] = {
    {0, R"(#!/usr/bin/env python3)"},  // 1
    {0, R"(import sys)"},  // 2
    {1, R"(import notar2)"},  // 3
    {1, R"(try:)"},  // 4
    {0, R"(    engine = notar2.Engine())"},  // 5
    {0, R"(    result = engine.sign()", Condition::S},  // 6
    {0, R"(    result = engine.verify()", Condition::V},  // 7
    {0, R"(        "{FILES}",)"},  // 8
    {0, R"(        node_paths="{PATHS}",)", Condition::P},  // 9
    {0, R"(        node_paths=None,)", Condition::N},  // 10
    {0, R"(        sig_type={TYPE},)", Condition::S},  // 11
    {0, R"(        show_dialog=True,)", Condition::D},  // 12
    {0, R"(        check_crl={CRL},)", Condition::D},  // 13
    {0, R"(        uri_ids=None,)", Condition::S},  // 14
    {0, R"(        digest="{DIGEST}",)", Condition::O},  // O1
    {0, R"(        hmac_password="{PASSWORD}",)", Condition::H},  // 15
    {0, R"(        hmac_password=None,)", Condition::NotH},  // 16
    {0, R"(    ))"},  // 17
    {0, R"(except notar2.EngineError as error:)"},  // 18
    {0, R"(    print(f"Error: {error.code} {error.text}", file=sys.stderr))"},  // 19
    {0, R"(    print(f"Message: {error.message}", file=sys.stderr))"},  // 20
    {0, R"(    sys.exit(1))"},  // 21
    {1, R"(print(f"Error: {result.code}", file=sys.stderr))"},  // 22
    {0, R"(print(f"Status: {result.status}", file=sys.stderr))"},  // 23
    {0, R"(sys.stdout.buffer.write(result.xml))", Condition::S},  // 24
    {0, R"(# 3: a certificate check failed (codes -13 to -40))"},  // 25
    {0, R"(sys.exit(0 if result.ok else 3))"},  // 26
};

// Automation, "Python": the Notar object through the notar2 package, with the exit status of
// the C interface's Python sample.
constexpr SampleRow kPythonComRows[] = {
    {0, R"(#!/usr/bin/env python3)"},  // 1
    {0, R"(import sys)"},  // 2
    {1, R"(import notar2)", Condition::S},  // 3
    {0, R"(from notar2.automation import AutomationError, Dispatch)", Condition::S},  // 4
    {1, R"(from notar2.automation import AutomationError, Dispatch)", Condition::V},  // 5
    {1, R"(try:)"},  // 6
    {0, R"(    notar = Dispatch("Notar2COM.Notar.1"))"},  // 7
    {0, R"(    prop = notar.CreatePropObject())"},  // 8
    {0, R"(    prop.cFileNames = "{FILES}")"},  // 9
    {0, R"(    prop.xmlNodePaths = "{PATHS}")", Condition::P},  // 10
    {0, R"(    prop.sigType = {TYPE})", Condition::S},  // 11
    {0, R"(    prop.DigestAlgorithm = "{DIGEST}")", Condition::O},  // O1
    {0, R"(    prop.hmacPassword = "{PASSWORD}")", Condition::H},  // 12
    {0, R"(    prop.hmacPassword = "")", Condition::V},  // 13
    {0, R"(    prop.bShowDlg = True)", Condition::D},  // 14
    {0, R"(    prop.bCheckCRL = {CRL})", Condition::D},  // 15
    {0, R"(    res = notar.sign(prop))", Condition::S},  // 16
    {0, R"(    res = notar.verify(prop))", Condition::V},  // 17
    {0, R"(except AutomationError as error:)"},  // 18
    {0, R"(    print(f"Error: {error.hresult:#010x} {error.text}", file=sys.stderr))"},  // 19
    {0, R"(    sys.exit(1))"},  // 20
    {1, R"(print(f"Error: {res.error}", file=sys.stderr))"},  // 21
    {0, R"(print(f"Status: {res.status}", file=sys.stderr))"},  // 22
    {0, R"(if res.error != 1 and not -40 <= res.error <= -13:)"},  // 23
    {0, R"(    sys.exit(1))"},  // 24
    {0, R"(sys.stdout.buffer.write(res.xml.encode("utf-8")))", Condition::S},  // 25
    {0, R"(# 3: a certificate check failed (codes -13 to -40))"},  // 26
    {0, R"(sys.exit(0 if res.error == 1 else 3))"},  // 27
};

// clang-format on

constexpr const char* kSigTypeConstant = "SIG_TYPE_";  // the constants the samples declare
// This prefix makes {TYPE} an enum member of the notar2 package: followed by DETACHED it gives
// notar2.SigType.DETACHED, so row 11 of kPythonRows reads sig_type=notar2.SigType.DETACHED. The
// closing dot belongs to the prefix, because only the member's name is put after it. The text
// resolves only where the sample has run "import notar2". kPythonRows imports it for every
// operation, kPythonComRows only for a signing, which suffices because {TYPE} stands only in rows
// under Condition::S. A {TYPE} row added for verification would need that import too. The Delphi
// and script tables instead declare SIG_TYPE_ constants with the values 0, 1 and 2.
constexpr const char* kSigTypeEnum = "notar2.SigType.";

}  // namespace

// clang-format off
const SampleVariant kCppSample       = {"C++ Code",      kCppHead,       kCInterfaceBody, Escape::Backslashes,  kSigTypeConstant, "true", "false"};
// Only the first rows differ from kCppSample; both take the rest from kCInterfaceBody, so an edit
// there changes both samples. A head has to bring in the Windows declarations and Notar2.h, since
// the body uses HINSTANCE, LoadLibrary and NOTAR_PROP without including anything for them. In the
// body a signing takes either rows 19 to 21, which call sign, or O2 to O8, which call
// signWithOptions; both routes declare `result`, so their conditions must stay exclusive.
// FreeString is called before FreeLibrary because fnFree points into the DLL. Backslashes are
// doubled for the C literal: C:\a.xml is written C:\\a.xml.
const SampleVariant kBcbSample       = {"C++ Code",      kBcbHead,       kCInterfaceBody, Escape::Backslashes,  kSigTypeConstant, "true", "false"};
// One table holds the whole program, so the body is an empty SampleRows, whose begin and end are
// equal and add no rows. File names go in unescaped because a backslash is an ordinary character
// in a Pascal string. The sample includes no C header and declares the records, constants and
// function types itself. NOTAR_PROP is passed by value to a cdecl function, so its fields must
// agree in order and size with the engine's struct. The options record, its variables and its
// calls all hang on Condition::O: a sha256 signing gets every one of them, a SHA-1 signing gets
// none.
const SampleVariant kDelphiSample    = {"Delphi Code",   kDelphiRows,    {},              Escape::None,         kSigTypeConstant, "True", "False"};
// The inner braces of rows 11 and 54 matter: the COM smart pointers and variants live in that
// block, so they are released before CoUninitialize in row 55. Optional properties come as pairs,
// a put and its FAILED check, and both rows need the same condition. Rows 33 and 34 choose sign or
// verify but fill the same vaRes, so the rows reading error and status serve both. Rows 40 to 44
// turn the error into a BSTR first, because bstrVal is valid only for that variant type. A digest
// is just one more property here, so sign is called with or without it.
const SampleVariant kCppComSample    = {"C++ Code",      kCppComRows,    {},              Escape::Backslashes,  kSigTypeConstant, "true", "false"};
// Calls are late bound through Variants, so this table needs none of the records, function types
// or DLL loading of kDelphiRows. CoInitialize has to come before CreateOleObject, and the object
// from CreatePropObject must be filled before it is passed to sign or verify. An enveloped signing
// with a certificate and the revocation check on, for example, writes SIG_TYPE_ENVELOPED in row
// 17, True in rows 20 and 21, then row 22. Verification writes an empty hmacPassword and leaves
// out the signature type and the XML output. VarToStr makes the error code text, so that it can be
// joined to the label.
const SampleVariant kDelphiComSample = {"Delphi Code",   kDelphiComRows, {},              Escape::None,         kSigTypeConstant, "True", "False"};
// Backslashes are doubled because JScript reads them as escapes: in D:\new.xml the \n would become
// a line break, so the sample says D:\\new.xml. The booleans are lower case since JScript is
// case-sensitive and knows only true and false. The SIG_TYPE_ variables are assigned in rows 3 to
// 5, ahead of their use in row 8. Rows 13 and 14 both declare `res`, one for signing and one for
// verifying, so the output rows fit either; only the XML line is kept to signing. The WScript
// object comes from Windows Script Host, so the sample is meant for that host, not for a browser.
const SampleVariant kJScriptSample   = {"JScript Code",  kJScriptRows,   {},              Escape::Backslashes,  kSigTypeConstant, "true", "false"};
// The rows run parallel to kJScriptRows, number for number and with the same conditions, so a
// property added to one table usually belongs in the other at the same place. The language makes
// the differences. VBScript strings have no backslash escapes, so D:\new.xml is written as it is.
// Assigning an object needs Set, hence rows 1, 2, 13 and 14, while plain property values go
// without it. The & operator joins text and converts the numeric error code on the way, where +
// could try to add. Names ignore case in VBScript; True and False follow its usual spelling.
const SampleVariant kVBScriptSample  = {"VBScript Code", kVBScriptRows,  {},              Escape::None,         kSigTypeConstant, "True", "False"};
// Row 6 or 7 opens the call and row 17 closes it, so each row between them must be a complete
// argument with its trailing comma; the call then stays valid whichever conditions hold. The file
// names are positional and have to stay ahead of the keyword arguments. Rows 15 and 16 have
// opposite conditions, so hmac_password is passed exactly once, as Python demands. Error and
// status go to standard error, which leaves standard output to the document's bytes from row 24.
// PythonString escapes quotes and control characters besides backslashes, because any of them
// could end or alter the literal.
const SampleVariant kPythonSample    = {"Python Code",   kPythonRows,    {},              Escape::PythonString, kSigTypeEnum,     "True", "False"};
// The exit status comes from rows 23 to 27, whose order matters. An error of 1 is success: the
// document is written and the status is 0. With -20 the test in row 23 fails to stop the script,
// the document is still written and the status is 3. With -5 row 24 exits with 1 before anything
// reaches standard output. The package import of row 3 is there for {TYPE}, so it is limited to
// signing; rows 4 and 5 hold the same import line and differ in condition and spacing. The XML
// arrives as text and is encoded, since sys.stdout.buffer takes bytes.
const SampleVariant kPythonComSample = {"Python Code",   kPythonComRows, {},              Escape::PythonString, kSigTypeEnum,     "True", "False"};
// clang-format on

}  // namespace notar2::wizard
