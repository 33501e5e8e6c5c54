// A client of the installed automation server, built only against the installed headers:
//   c++ automation_client.cpp $(pkg-config --cflags --libs notar2-automation)
// It signs FILE enveloping with the HMAC password read from standard input, late-bound as a
// script host would, and writes the signature document to standard output.
#include <Notar2.h>
#include <Notar2COM.h>
#include <notar2/com/ClassLoader.h>
#include <notar2/com/ComPtr.h>
#include <notar2/com/Variant.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using notar2::com::Bstr;
using notar2::com::ComPtr;
using notar2::com::Variant;

namespace {

// object.name(arguments...), a property get, or a property put of arguments[0].
HRESULT invoke(IDispatch* object, const std::u16string& name, WORD flags,
               std::vector<Variant*> arguments, Variant* result) {
    // GetIDsOfNames takes an array of non-const names, hence the cast; the id it returns is what
    // the Invoke call below uses in place of the name.
    OLECHAR* names[] = {const_cast<OLECHAR*>(name.c_str())};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<VARIANT> args;
    // DISPPARAMS expects arguments last first, so a call with (a, b) must fill args as {b, a}.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        args.push_back(*(*it)->get());  // borrowed: Invoke does not take them over
    }
    // A property put has to pass its new value as a named argument with this id. Setting sigType
    // therefore gives one argument and one named argument, while a method call or a get names
    // none.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                      static_cast<unsigned int>(args.size()),
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    // The two trailing nulls decline exception details and the bad-argument index, so callers
    // learn of a failure through the HRESULT alone.
    return object->Invoke(id, GUID_NULL, 0, flags, &params, result ? result->put() : nullptr,
                          nullptr, nullptr);
}

// Writes to stderr because stdout carries the signature document, and returns 1 so that main can
// return the call directly as its exit status.
int fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned int>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: automation_client FILE < password\n");
        return 2;
    }
    std::string password;
    // getline drops the newline, so it does not become part of the HMAC key; later lines are
    // ignored.
    std::getline(std::cin, password);

    CoInitialize(nullptr);
    int status = 0;
    {
        // The inner block ends the lifetime of the COM pointers and variants before CoUninitialize
        // runs below it.
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(u"Notar2COM.Notar", &clsid);
        if (FAILED(hr)) {
            return fail("CLSIDFromProgID", hr);
        }
        ComPtr<IDispatch> notar;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(notar.put()));
        if (FAILED(hr)) {
            return fail("CoCreateInstance", hr);
        }
        Variant prop;
        hr = invoke(notar.get(), u"CreatePropObject", DISPATCH_METHOD, {}, &prop);
        if (FAILED(hr)) {
            return fail("CreatePropObject", hr);
        }
        Variant file(Bstr::fromUtf8(argv[1]));
        Variant type(int32_t{SIG_TYPE_ENVELOPING});
        Variant key(Bstr::fromUtf8(password));
        // Borrowed from prop, which must keep its value while request is in use.
        IDispatch* request = prop->pdispVal;
        // The chain stops at the first put that fails, leaving its code in hr for the message.
        if (FAILED(hr = invoke(request, u"cFileNames", DISPATCH_PROPERTYPUT, {&file}, nullptr)) ||
            FAILED(hr = invoke(request, u"sigType", DISPATCH_PROPERTYPUT, {&type}, nullptr)) ||
            FAILED(hr = invoke(request, u"hmacPassword", DISPATCH_PROPERTYPUT, {&key}, nullptr))) {
            return fail("setting the request", hr);
        }
        Variant result, error, xml;
        // The type test has to come before pdispVal is read, since that union member is meaningful
        // only for VT_DISPATCH.
        if (FAILED(hr = invoke(notar.get(), u"Sign", DISPATCH_METHOD, {&prop}, &result)) ||
            result.type() != VT_DISPATCH ||
            FAILED(hr = invoke(result->pdispVal, u"error", DISPATCH_PROPERTYGET, {}, &error)) ||
            FAILED(hr = invoke(result->pdispVal, u"xml", DISPATCH_PROPERTYGET, {}, &xml))) {
            return fail("Sign", hr);
        }
        // An error value of 1 counts as success; with another value the exit status becomes 1, but
        // the xml is still written.
        if (error->iVal != 1) {
            std::fprintf(stderr, "engine error %d\n", error->iVal);
            status = 1;
        }
        std::cout << notar2::com::utf8FromBstr(xml->bstrVal);
    }
    CoUninitialize();
    return status;
}
