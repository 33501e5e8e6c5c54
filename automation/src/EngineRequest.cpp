#include "EngineRequest.h"

#include <cstring>

#include "EngineLibrary.h"
#include "ResultObject.h"
#include "notar2/com/Bstr.h"

namespace notar2::automation {
namespace {

using StringGetter = HRESULT (IProp::*)(BSTR*);

std::string readString(IProp& prop, StringGetter get) {
    com::Bstr value;
    (prop.*get)(value.put());
    return value.toUtf8();
}

template <typename T>
T readNumber(IProp& prop, HRESULT (IProp::*get)(T*)) {
    T value = 0;
    (prop.*get)(&value);
    return value;
}

// Progress itself is of no use to a script; only the answer to it is.
int answerCancel(void* context, uint64_t /*done*/, uint64_t /*total*/, int /*phase*/) {
    return static_cast<const std::atomic<bool>*>(context)->load(std::memory_order_relaxed) ? 1 : 0;
}

void putText(Result& result, HRESULT (Result::*put)(BSTR), const char* text) {
    const com::Bstr value = com::Bstr::fromUtf8(text != nullptr ? text : "");
    (result.*put)(value.get());
}

}  // namespace

EngineRequest EngineRequest::read(IProp& prop, bool signing) {
    EngineRequest request;
    request.fileNames_ = readString(prop, &IProp::get_cFileNames);
    if (signing) {
        request.nodePaths_ = readString(prop, &IProp::get_xmlNodePaths);
        request.sigType_ = readNumber(prop, &IProp::get_sigType);
    }
    request.showDialog_ = readNumber(prop, &IProp::get_bShowDlg);
    request.checkCrl_ = readNumber(prop, &IProp::get_bCheckCRL);
    request.uriIds_ = readString(prop, &IProp::get_cURIId);
    request.signatureId_ = readString(prop, &IProp::get_cSigId);
    request.hmacPassword_ = readString(prop, &IProp::get_hmacPassword);
    return request;
}

NOTAR_PROP EngineRequest::record() const {
    NOTAR_PROP prop{};
    prop.cFileNames = fileNames_.c_str();
    prop.xmlNodePaths = nodePaths_.c_str();
    prop.sigType = sigType_;  // widened with its sign
    prop.bShowDlg = showDialog_ != 0 ? 1 : 0;
    prop.bCheckCRL = checkCrl_ != 0 ? 1 : 0;
    prop.cURIId = uriIds_.c_str();
    prop.cSigId = signatureId_.c_str();
    prop.hmacPassword = hmacPassword_.c_str();
    return prop;
}

EngineOptions EngineOptions::read(IProp& prop) {
    EngineOptions options;
    IProp2* extended = nullptr;
    if (SUCCEEDED(prop.QueryInterface(IID_IProp2, reinterpret_cast<void**>(&extended))) &&
        extended != nullptr) {
        com::Bstr digest;
        extended->get_DigestAlgorithm(digest.put());
        extended->Release();
        options.digestAlgorithm_ = digest.toUtf8();
    }
    IProp3* xades = nullptr;
    if (SUCCEEDED(prop.QueryInterface(IID_IProp3, reinterpret_cast<void**>(&xades))) &&
        xades != nullptr) {
        com::Bstr profile;
        com::Bstr timestampUrl;
        xades->get_Profile(profile.put());
        xades->get_TimestampUrl(timestampUrl.put());
        xades->Release();
        options.profile_ = profile.toUtf8();
        options.timestampUrl_ = timestampUrl.toUtf8();
    }
    IProp5* scheme = nullptr;
    if (SUCCEEDED(prop.QueryInterface(IID_IProp5, reinterpret_cast<void**>(&scheme))) &&
        scheme != nullptr) {
        com::Bstr name;
        scheme->get_SignatureScheme(name.put());
        scheme->Release();
        options.signatureScheme_ = name.toUtf8();
    }
    return options;
}

namespace {

// ASCII letters only: the engine's names are ASCII, whatever the host's locale.
std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// RSASSA-PKCS1-v1_5, which an engine makes without the field.
bool isDefaultScheme(const std::string& scheme) {
    return scheme.empty() || asciiLower(scheme) == "pkcs1";
}

}  // namespace

bool EngineOptions::isDefault() const {
    const std::string digest = asciiLower(digestAlgorithm_);
    return (digest.empty() || digest == "sha1") && profile_.empty() && timestampUrl_.empty() &&
           isDefaultScheme(signatureScheme_);
}

NOTAR_OPTIONS EngineOptions::record() const {
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.digestAlgorithm = digestAlgorithm_.c_str();
    // Empty is the default the engine reads from a null pointer as well.
    options.profile = profile_.empty() ? nullptr : profile_.c_str();
    options.timestampUrl = timestampUrl_.empty() ? nullptr : timestampUrl_.c_str();
    // Null for the default, so that an engine without the field takes the record.
    options.signatureScheme =
        isDefaultScheme(signatureScheme_) ? nullptr : signatureScheme_.c_str();
    return options;
}

void watchCancel(NOTAR_OPTIONS& record, const std::atomic<bool>& cancelled) {
    record.progress = &answerCancel;
    // The engine hands the context back unchanged and never writes through it.
    record.progressContext = const_cast<std::atomic<bool>*>(&cancelled);
}

void putAnswer(const NOTAR_RESULT& answer, bool withXml, Result& result) {
    // Engine codes lie between -64 and 1, so the low 16 bits keep them whole.
    result.put_error(static_cast<int16_t>(answer.error));
    putText(result, &Result::put_status, answer.status);
    if (withXml) {
        putText(result, &Result::put_xml, answer.xml);
    }
}

EngineAnswer::~EngineAnswer() {
    engine_.freeString(answer_.status);
    engine_.freeString(answer_.xml);
}

}  // namespace notar2::automation
