// The code samples of the status page: short programs that repeat the last operation through
// the engine's C interface or through the automation objects, generated row by row from one
// table per variant (SampleTables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace notar2::wizard {

// What a sample reads when its button is pressed: the last operation's recorded values and
// the live state of the controls that matter.
struct SampleInputs {
    int lastOperation = 0;  // 0 XML document, 1 single file, 2 several files, 3 URL, 4 verification
    std::string lastFileNames;
    std::string lastNodePaths;
    int lastSigType = 0;
    std::string validateFile;  // the verification page's file name
    std::string password;      // the HMAC password typed, empty for a certificate
    bool checkCrl = false;     // cbCheckCRL
    bool signUrl = false;      // RadioButton3, "Sign URL"
    bool allXml = false;       // every listed file ends in ".xml"
    bool hmacChosen = false;   // item 1 of RadioGroup2, "Sign using password (HMAC)"
    std::string digest;        // the last signing's digest when not SHA-1 ("sha256"), else empty
};

inline constexpr int kLastXmlDocument = 0;
inline constexpr int kLastSingleFile = 1;
inline constexpr int kLastSeveralFiles = 2;
inline constexpr int kLastUrl = 3;
inline constexpr int kLastVerification = 4;

// When a row is added; a row without condition always is.
enum class Condition : uint8_t {
    Always,
    S,         // signing
    V,         // verifying
    P,         // signing, and the operation carried node paths
    N,         // signing one XML file detached into a file of its own
    D,         // no password: a certificate key, with status window and revocation check
    H,         // signing with the HMAC password
    NotH,      // not H
    SAndNotH,  // signing with a certificate
    O,         // signing with options: a digest other than SHA-1
    SAndNotO,  // signing without options, through sign
};

struct SampleRow {
    uint8_t blank;  // empty lines put before the text
    const char* text;
    Condition when = Condition::Always;
    uint8_t blankAfter = 0;  // empty lines put after it
};

// A read-only run of rows, so a variant can name its tables without copying them.
class SampleRows {
  public:
    constexpr SampleRows() = default;
    template <std::size_t N>
    constexpr SampleRows(const SampleRow (&rows)[N]) : rows_(rows), size_(N) {}
    constexpr const SampleRow* begin() const { return rows_; }
    constexpr const SampleRow* end() const { return rows_ + size_; }

  private:
    const SampleRow* rows_ = nullptr;
    std::size_t size_ = 0;
};

// How {FILES} is written into the sample's string literal.
enum class Escape : uint8_t {
    None,          // as it is
    Backslashes,   // backslashes doubled
    PythonString,  // backslashes, double quotes and control characters escaped
};

struct SampleVariant {
    const char* caption;     // of the sample window
    SampleRows head;         // rows particular to the variant
    SampleRows body;         // rows it shares with another variant, or none
    Escape files;            // of {FILES}
    const char* typePrefix;  // {TYPE} is this followed by DETACHED, ENVELOPED or ENVELOPING
    const char* crlTrue;     // {CRL}
    const char* crlFalse;
};

// The nine samples.  The automation "BCB 6" button has none.
extern const SampleVariant kCppSample;        // C interface, "VC++ 6"
extern const SampleVariant kBcbSample;        // C interface, "BCB 6"
extern const SampleVariant kDelphiSample;     // C interface, "Delphi"
extern const SampleVariant kCppComSample;     // automation, "VC++ 6"
extern const SampleVariant kDelphiComSample;  // automation, "Delphi"
extern const SampleVariant kJScriptSample;    // automation, "JScript"
extern const SampleVariant kVBScriptSample;   // automation, "VBScript"
extern const SampleVariant kPythonSample;     // C interface, "Python", through notar2.Engine
extern const SampleVariant kPythonComSample;  // automation, "Python", through notar2.automation

// Whether `condition` holds for `inputs`.
bool holds(Condition condition, const SampleInputs& inputs);

// The sample's lines, placeholders replaced.
std::vector<std::string> generateSample(const SampleVariant& variant, const SampleInputs& inputs);

// Stands in the samples for the password: they are shown and copied, and the password stays
// with its owner.
inline constexpr const char* kPasswordPlaceholder = "<your HMAC password>";

}  // namespace notar2::wizard
