/*
 * Generates sample code from a table of rows and the inputs of the last operation. generateSample
 * goes through the head rows and then the body rows, asks holds whether each applies, and passes
 * the text of those that do through substitute. Both depend on signing, which takes every
 * operation other than a verification as signing. File names are escaped in the way the variant
 * asks for before they go in.
 */
#include "CodeSamples.h"

namespace notar2::wizard {
namespace {

bool signing(const SampleInputs& in) { return in.lastOperation != kLastVerification; }

// Doubles backslashes and nothing else: C:\a becomes C:\\a, and quotes pass unchanged.
std::string doubled(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\\') {
            out += c;
        }
    }
    return out;
}

// The inside of a double-quoted Python string literal that means `text`.  Bytes from 0x80 up
// stay as they are: Python reads its source as UTF-8.
std::string pythonQuoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        // char may be signed, so the range test and the shift below need the unsigned value;
        // otherwise a byte such as 0xc3 could be negative and count as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control bytes take two hex digits: 0x1b is written as \x1b, with 1 from
                // the high half and b from the low.
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string escaped(const std::string& text, Escape escape) {
    switch (escape) {
        case Escape::None:
            return text;
        case Escape::Backslashes:
            return doubled(text);
        case Escape::PythonString:
            return pythonQuoted(text);
    }
    return text;
}

std::string typeName(const SampleVariant& variant, int sigType) {
    static constexpr const char* kNames[] = {"DETACHED", "ENVELOPED", "ENVELOPING"};
    // Guards the array index; outside 0 to 2 the result is empty, without even the prefix.
    if (sigType < 0 || sigType > 2) {
        return "";
    }
    return std::string(variant.typePrefix) + kNames[sigType];
}

// Replaces each placeholder once per occurrence; values are never scanned again.
std::string substitute(const std::string& text, const SampleVariant& variant,
                       const SampleInputs& in) {
    const std::string files = signing(in) ? in.lastFileNames : in.validateFile;
    // Only the file names are escaped; the other values go in as they are. The password place gets
    // a fixed placeholder, not the password in the inputs.
    const std::pair<const char*, std::string> values[] = {
        {"{FILES}", escaped(files, variant.files)},
        {"{PATHS}", in.lastNodePaths},
        {"{TYPE}", typeName(variant, in.lastSigType)},
        {"{PASSWORD}", kPasswordPlaceholder},
        {"{CRL}", in.checkCrl ? variant.crlTrue : variant.crlFalse},
        {"{DIGEST}", in.digest},
    };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
            // compare stops at the end of the text, so a partial name there simply fails to match.
            // Braces that open no known name are copied character by character.
            if (text.compare(at, std::char_traits<char>::length(name), name) == 0) {
                out += value;
                at += std::char_traits<char>::length(name);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace

bool holds(Condition condition, const SampleInputs& in) {
    const bool s = signing(in);
    // The HMAC choice counts only while signing, so after a verification NotH holds even if
    // hmacChosen is set.
    const bool h = s && in.hmacChosen;
    switch (condition) {
        case Condition::Always:
            return true;
        case Condition::S:
            return s;
        case Condition::V:
            return !s;
        case Condition::P:
            // Never true together with N, which needs the single-file operation excluded here. For
            // several files, type 0 (detached) is excluded as well.
            return s && !in.signUrl && in.lastOperation != kLastSingleFile &&
                   !(in.lastOperation == kLastSeveralFiles && in.lastSigType == 0);
        case Condition::N:
            return s && in.lastOperation == kLastSingleFile && in.lastSigType == 0 && in.allXml;
        case Condition::D:
            return in.password.empty();
        case Condition::H:
            return h;
        case Condition::NotH:
            return !h;
        case Condition::SAndNotH:
            return s && !h;
        case Condition::O:
            return s && !in.digest.empty();
        case Condition::SAndNotO:
            return s && in.digest.empty();
    }
    return false;
}

std::vector<std::string> generateSample(const SampleVariant& variant, const SampleInputs& inputs) {
    std::vector<std::string> lines;
    for (const SampleRows& part : {variant.head, variant.body}) {
        for (const SampleRow& row : part) {
            // A row that does not apply takes its blank lines with it.
            if (!holds(row.when, inputs)) {
                continue;
            }
            // With blank 1 and blankAfter 2, a row yields one empty line, its text and two empty
            // lines.
            lines.insert(lines.end(), row.blank, std::string());
            lines.push_back(substitute(row.text, variant, inputs));
            lines.insert(lines.end(), row.blankAfter, std::string());
        }
    }
    return lines;
}

}  // namespace notar2::wizard
