// The engine loaded by its file name with its exports bound by name, as the toolkit's
// callers load it.  Unloaded when the object goes away.
#pragma once

#include <notar2/DynamicLibrary.h>

#include <string>

#include "Notar2.h"

namespace notar2::test {

// A NOTAR_RESULT whose strings are released through the engine's FreeString.
class EngineResult {
  public:
    // Takes over both strings of the result; the function pointer is kept so that the destructor
    // can hand them back to the engine that made them.
    EngineResult(NOTAR_RESULT result, NOTAR2_FREESTRING_FN freeString)
        : result_(result), freeString_(freeString) {}
    ~EngineResult() {
        freeString_(result_.xml);
        freeString_(result_.status);
    }
    // A copy would release the same strings a second time. This also rules out moving.
    EngineResult(const EngineResult&) = delete;
    EngineResult& operator=(const EngineResult&) = delete;

    // This pointer and status() are valid only as long as this object; copy the text to keep it
    // longer.
    const char* xml() const { return result_.xml; }
    const char* status() const { return result_.status; }
    int error() const { return result_.error; }

  private:
    NOTAR_RESULT result_;
    NOTAR2_FREESTRING_FN freeString_;
};

class EngineLibrary {
  public:
    // A failed load or a missing export is not reported here. Check complete() before calling
    // anything else, because the methods below call through these pointers without testing them.
    EngineLibrary() : library_(NOTAR2_LIBRARY_NAME) {
        sign_ = library_.symbol<NOTAR2_SIGN_FN>(NOTAR2_SIGN_SYMBOL);
        signWithOptions_ =
            library_.symbol<NOTAR2_SIGNWITHOPTIONS_FN>(NOTAR2_SIGNWITHOPTIONS_SYMBOL);
        verify_ = library_.symbol<NOTAR2_VERIFY_FN>(NOTAR2_VERIFY_SYMBOL);
        verifyWithOptions_ =
            library_.symbol<NOTAR2_VERIFYWITHOPTIONS_FN>(NOTAR2_VERIFYWITHOPTIONS_SYMBOL);
        validateWithOptions_ =
            library_.symbol<NOTAR2_VALIDATEWITHOPTIONS_FN>(NOTAR2_VALIDATEWITHOPTIONS_SYMBOL);
        freeString_ = library_.symbol<NOTAR2_FREESTRING_FN>(NOTAR2_FREESTRING_SYMBOL);
        getVersion_ = library_.symbol<NOTAR2_GETVERSION_FN>(NOTAR2_GETVERSION_SYMBOL);
        getErrorMsg_ = library_.symbol<NOTAR2_GETERRORMSG_FN>(NOTAR2_GETERRORMSG_SYMBOL);
    }

    // True when the library loaded and all eight exports were found.
    bool complete() const {
        return library_ && sign_ && signWithOptions_ && verify_ && verifyWithOptions_ &&
               validateWithOptions_ && freeString_ && getVersion_ && getErrorMsg_;
    }
    const std::string& loadError() const { return library_.error(); }

    // The braces build the result directly in the caller's object, which is needed as it can be
    // neither copied nor moved. The result calls back into the library when it goes, so it must be
    // destroyed before this EngineLibrary.
    EngineResult sign(const NOTAR_PROP& prop) const { return {sign_(prop), freeString_}; }
    EngineResult signWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS* options) const {
        return {signWithOptions_(prop, options), freeString_};
    }
    EngineResult verify(const NOTAR_PROP& prop) const { return {verify_(prop), freeString_}; }
    EngineResult verifyWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS* options) const {
        return {verifyWithOptions_(prop, options), freeString_};
    }
    EngineResult validateWithOptions(const NOTAR_PROP& prop, const NOTAR_OPTIONS* options) const {
        return {validateWithOptions_(prop, options), freeString_};
    }
    void freeString(char* text) const { freeString_(text); }

    std::string version() const {
        char buffer[NOTAR2_TEXT_BUFFER_SIZE];
        getVersion_(buffer);
        return buffer;
    }

    std::string errorMessage() const {
        char buffer[NOTAR2_TEXT_BUFFER_SIZE];
        // The return code is kept aside for lastGetErrorMsgResult(), so call errorMessage() first;
        // until then that method returns 0. The member is mutable because this method is const.
        lastGetErrorMsgResult_ = getErrorMsg_(buffer);
        return buffer;
    }
    int lastGetErrorMsgResult() const { return lastGetErrorMsgResult_; }

  private:
    DynamicLibrary library_;
    NOTAR2_SIGN_FN sign_ = nullptr;
    NOTAR2_SIGNWITHOPTIONS_FN signWithOptions_ = nullptr;
    NOTAR2_VERIFY_FN verify_ = nullptr;
    NOTAR2_VERIFYWITHOPTIONS_FN verifyWithOptions_ = nullptr;
    NOTAR2_VALIDATEWITHOPTIONS_FN validateWithOptions_ = nullptr;
    NOTAR2_FREESTRING_FN freeString_ = nullptr;
    NOTAR2_GETVERSION_FN getVersion_ = nullptr;
    NOTAR2_GETERRORMSG_FN getErrorMsg_ = nullptr;
    mutable int lastGetErrorMsgResult_ = 0;
};

// A request with every optional field null.
inline NOTAR_PROP makeRequest(const char* fileNames, int32_t sigType,
                              const char* nodePaths = nullptr) {
    // The braces zero the whole struct, which makes the fields not set below null. The paths are
    // stored as pointers, not copied, so the caller's strings must outlive the request.
    NOTAR_PROP prop{};
    prop.cFileNames = fileNames;
    prop.xmlNodePaths = nodePaths;
    prop.sigType = sigType;
    return prop;
}

}  // namespace notar2::test
