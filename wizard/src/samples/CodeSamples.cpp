#include "CodeSamples.h"

namespace notar2::wizard {
namespace {

bool signing(const SampleInputs& in) { return in.lastOperation != kLastVerification; }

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

std::string typeName(int sigType) {
    switch (sigType) {
        case 0:
            return "SIG_TYPE_DETACHED";
        case 1:
            return "SIG_TYPE_ENVELOPED";
        case 2:
            return "SIG_TYPE_ENVELOPING";
        default:
            return "";
    }
}

// Replaces each placeholder once per occurrence; values are never scanned again.
std::string substitute(const std::string& text, const SampleVariant& variant,
                       const SampleInputs& in) {
    const std::string files = signing(in) ? in.lastFileNames : in.validateFile;
    const std::pair<const char*, std::string> values[] = {
        {"{FILES}", variant.doubleBackslashes ? doubled(files) : files},
        {"{PATHS}", in.lastNodePaths},
        {"{TYPE}", typeName(in.lastSigType)},
        {"{PASSWORD}", kPasswordPlaceholder},
        {"{CRL}", in.checkCrl ? variant.crlTrue : variant.crlFalse},
    };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [name, value] : values) {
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
    const bool h = s && in.hmacChosen;
    switch (condition) {
        case Condition::Always:
            return true;
        case Condition::S:
            return s;
        case Condition::V:
            return !s;
        case Condition::P:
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
    }
    return false;
}

std::vector<std::string> generateSample(const SampleVariant& variant, const SampleInputs& inputs) {
    std::vector<std::string> lines;
    for (const SampleRows& part : {variant.head, variant.body}) {
        for (const SampleRow& row : part) {
            if (!holds(row.when, inputs)) {
                continue;
            }
            lines.insert(lines.end(), row.blank, std::string());
            lines.push_back(substitute(row.text, variant, inputs));
            lines.insert(lines.end(), row.blankAfter, std::string());
        }
    }
    return lines;
}

}  // namespace notar2::wizard
