// A client of the automation server written the way the wizard's C++ automation sample is:
// create Notar by ProgID, ask it for a Prop, put the properties by name, call "sign",
// "verify" or "validate" by name and read error, status and xml from the Result.
//
//   notar2_automation_sample sign|verify|validate FILES [--paths P] [--type N] [--show] [--crl]
//                            [--password-env NAME] [--digest NAME] [--out FILE]
//   notar2_automation_sample version
//
// Prints "Error code: N", "Status: S" (and the Version text); exit status 0 after a call that
// returned a Result, 2 when the server answered S_FALSE, 1 on any other failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ScriptDriver.h"
#include "notar2/com/ClassLoader.h"

using notar2::com::ComPtr;
using notar2::com::Variant;
using notar2::test::ScriptDriver;
using notar2::test::textOf;

namespace {

// Null pointers mean that an option was not given. The const char* members point into argv, so
// they stay valid for the whole run without copies.
struct Options {
    std::string operation;
    std::string files;
    const char* paths = nullptr;
    // Tells an explicit `--type 0` from a missing --type, which leaves the property unset.
    bool hasType = false;
    int type = 0;
    bool show = false;
    bool crl = false;
    const char* passwordVariable = nullptr;
    const char* digest = nullptr;
    const char* out = nullptr;
};

// Returns false for any usage error, possibly with `options` partly filled, so the caller must not
// use them then. With `sign a.xml --type 2 --show`, index 3 matches --type, ++i takes "2" from
// index 4, and the loop goes on with --show at index 5.
bool parse(int argc, char** argv, Options& options) {
    if (argc < 2) {
        return false;
    }
    options.operation = argv[1];
    if (options.operation == "version") {
        return argc == 2;
    }
    if (argc < 3 || (options.operation != "sign" && options.operation != "verify" &&
                     options.operation != "validate")) {
        return false;
    }
    options.files = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but comes last matches no branch and falls through to the
        // final else, a usage error.
        const bool hasValue = i + 1 < argc;
        if (option == "--show") {
            options.show = true;
        } else if (option == "--crl") {
            options.crl = true;
        } else if (option == "--paths" && hasValue) {
            options.paths = argv[++i];
        } else if (option == "--type" && hasValue) {
            options.hasType = true;
            options.type = std::atoi(argv[++i]);
        } else if (option == "--password-env" && hasValue) {
            options.passwordVariable = argv[++i];
        } else if (option == "--digest" && hasValue) {
            options.digest = argv[++i];
        } else if (option == "--out" && hasValue) {
            options.out = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Returns 1 so that callers can report and leave in one statement. The cast is there because
// HRESULT is signed while %08X expects an unsigned value; E_FAIL prints as 0x80004005.
int report(const char* what, HRESULT hr) {
    std::printf("%s failed: 0x%08X\n", what, static_cast<unsigned int>(hr));
    return 1;
}

// The COM pointers and variants are locals here, so they are destroyed before main calls
// CoUninitialize.
int run(const Options& options) {
    ComPtr<IDispatch> dispatch;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(u"Notar2COM.Notar.1", &clsid);
    // A failed ProgID lookup skips the creation and is reported under the same CoCreateInstance
    // label.
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(dispatch.put()));
    }
    if (FAILED(hr)) {
        return report("CoCreateInstance", hr);
    }
    ScriptDriver notar(dispatch);

    if (options.operation == "version") {
        Variant version;
        hr = notar.get(u"Version", version);
        if (FAILED(hr)) {
            return report("Version", hr);
        }
        std::printf("Version: %s", textOf(version).c_str());
        // S_FALSE passes the FAILED test above, so it has to be told apart from S_OK here.
        return hr == S_OK ? 0 : 2;
    }

    Variant propValue;
    hr = notar.call(u"CreatePropObject", {}, propValue);
    if (FAILED(hr)) {
        return report("CreatePropObject", hr);
    }
    ScriptDriver prop(propValue);
    // From here on each put runs only if the ones before it succeeded; the first failing code
    // stays in hr and is reported once, after the last put.
    hr = prop.put(u"cFileNames", notar2::test::text(options.files));
    if (SUCCEEDED(hr) && options.paths != nullptr) {
        hr = prop.put(u"xmlNodePaths", notar2::test::text(options.paths));
    }
    if (SUCCEEDED(hr) && options.hasType) {
        hr = prop.put(u"sigType", notar2::test::number(options.type));
    }
    if (SUCCEEDED(hr) && options.show) {
        hr = prop.put(u"bShowDlg", Variant(true));
    }
    if (SUCCEEDED(hr)) {
        // Set on every run, to false without --crl, whereas bShowDlg is put only when --show was
        // given.
        hr = prop.put(u"bCheckCRL", Variant(options.crl));
    }
    if (SUCCEEDED(hr) && options.passwordVariable != nullptr) {
        // The option names an environment variable, so the password itself stays off the command
        // line. An unset variable puts an empty password.
        const char* password = std::getenv(options.passwordVariable);
        hr = prop.put(u"hmacPassword", notar2::test::text(password != nullptr ? password : ""));
    }
    if (SUCCEEDED(hr) && options.digest != nullptr) {
        hr = prop.put(u"DigestAlgorithm", notar2::test::text(options.digest));
    }
    if (FAILED(hr)) {
        return report("PutPropertyByName", hr);
    }

    Variant resultValue;
    // parse has let through only three operations by now, so the last branch can only be verify.
    const char16_t* const method = options.operation == "sign"       ? u"sign"
                                   : options.operation == "validate" ? u"validate"
                                                                     : u"verify";
    hr = notar.call(method, {&propValue}, resultValue);
    if (FAILED(hr)) {
        return report(options.operation.c_str(), hr);
    }
    // S_FALSE is a success code and so gets past FAILED. The type check also stops a result that
    // is not an object from reaching ScriptDriver.
    if (hr == S_FALSE || resultValue.type() != VT_DISPATCH) {
        std::printf("No result\n");
        return 2;
    }
    ScriptDriver result(resultValue);
    Variant error;
    Variant status;
    Variant xml;
    // The chain stops at the first failing get, and the assignment inside each test leaves that
    // call's code in hr for the report.
    if (FAILED(hr = result.get(u"error", error)) || FAILED(hr = result.get(u"status", status)) ||
        FAILED(hr = result.get(u"xml", xml))) {
        return report("GetPropertyByName", hr);
    }
    std::printf("Error code: %s\r\nStatus: %s\r\n", textOf(error).c_str(), textOf(status).c_str());
    if (options.out != nullptr) {
        // Binary mode writes the text without newline translation, and the temporary stream is
        // closed at the end of the statement.
        std::ofstream(options.out, std::ios::binary) << textOf(xml);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Usage errors leave before CoInitialize, so there is nothing to undo on this path.
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s sign|verify|validate FILES [options] | version\n", argv[0]);
        return 1;
    }
    CoInitialize(nullptr);
    // The status is kept in a variable so that CoUninitialize runs whichever way run() returned.
    const int status = run(options);
    CoUninitialize();
    return status;
}
