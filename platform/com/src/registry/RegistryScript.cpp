/*
 * Turns the text of a registry script into a tree of ScriptKey. Tokenizer cuts the text into
 * tokens on request, and Parser is a recursive descent over them that holds one token in token_;
 * each parsing step that succeeds leaves token_ on the first token it has not used. parseBody and
 * parseKey call each other for nested keys. Replacements are made inside single tokens after the
 * text is split, so replaced text can never add braces, keys or values to the structure. Any
 * failure gives up the whole script.
 */
#include "RegistryScript.h"

#include <cctype>
#include <optional>

#include "KeyPath.h"

namespace notar2::com::registry {
namespace {

// Deeper nesting than any real script has; keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 64;

// Word and String are kept apart because keywords count only as a bare Word, while the text of a
// value must be a String. A quoted 'val' can therefore name a key.
enum class TokenKind { Word, String, Open, Close, Equals, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
};

// The cast is needed because std::isspace is undefined for negative char values, which bytes above
// 127 can be.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

class Tokenizer {
  public:
    // Only a view is kept, so the script text must outlive the tokenizer; the tokens own copies of
    // their text.
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // The next token, or nothing when the text is malformed there.
    std::optional<Token> next() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            ++pos_;
        }
        // The position stays at the end, so further calls keep returning End.
        if (pos_ == text_.size()) {
            return Token{TokenKind::End, {}};
        }
        const char c = text_[pos_];
        // What follows the brace decides its meaning: "{ abc" opens a body, while "{abc}" is one
        // Word that keeps its braces.
        if (c == '{' && (pos_ + 1 == text_.size() || isSpace(text_[pos_ + 1]))) {
            ++pos_;
            return Token{TokenKind::Open, "{"};
        }
        if (c == '{') {
            return braced();
        }
        if (c == '}') {
            ++pos_;
            return Token{TokenKind::Close, "}"};
        }
        if (c == '=') {
            ++pos_;
            return Token{TokenKind::Equals, "="};
        }
        if (c == '\'') {
            return quoted();
        }
        return word();
    }

  private:
    // A name in braces such as a class id: "{" directly followed by text, up to its "}".
    std::optional<Token> braced() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '}') {
            // A space before the closing brace is an error, so a body whose opening brace lacks
            // its space, as in "{val x", fails instead of being read as a name.
            if (isSpace(text_[pos_])) {
                return std::nullopt;
            }
            ++pos_;
        }
        if (pos_ == text_.size()) {
            return std::nullopt;
        }
        ++pos_;
        return Token{TokenKind::Word, std::string(text_.substr(start, pos_ - start))};
    }

    // Single quotes; two of them stand for one.
    std::optional<Token> quoted() {
        std::string text;
        ++pos_;
        while (pos_ < text_.size()) {
            // Everything up to the closing quote is text, including braces, percent signs and line
            // breaks. For example 'it''s' yields it's.
            if (text_[pos_] != '\'') {
                text += text_[pos_++];
            } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                text += '\'';
                pos_ += 2;
            } else {
                ++pos_;
                return Token{TokenKind::String, std::move(text)};
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    std::optional<Token> word() {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // The marks end a word without any space, so A=s'x' splits into A, =, s and the string
            // x. next() calls this only on a character that is none of these, so a word has at
            // least one character and the position always moves on.
            if (isSpace(c) || c == '{' || c == '}' || c == '=' || c == '\'') {
                break;
            }
            ++pos_;
        }
        return Token{TokenKind::Word, std::string(text_.substr(start, pos_ - start))};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

class Parser {
  public:
    // The replacements are held by reference and must outlive the parser.
    Parser(std::string_view script, const RegistrarReplacements& replacements)
        : tokenizer_(script), replacements_(replacements) {}

    bool parse(std::vector<ScriptKey>& keys) {
        if (!advance()) {
            return false;
        }
        // A script with nothing but white space is an error, not an empty success.
        if (token_.kind == TokenKind::End) {
            return false;
        }
        // Several root blocks may follow each other, and their keys all go into the same list.
        while (token_.kind != TokenKind::End) {
            if (token_.kind != TokenKind::Word ||
                !(equalsIgnoringCase(token_.text, "HKCR") ||
                  equalsIgnoringCase(token_.text, "HKEY_CLASSES_ROOT"))) {
                return false;
            }
            if (!advance() || token_.kind != TokenKind::Open || !advance() ||
                !parseBody(keys, nullptr, 0)) {
                return false;
            }
        }
        return true;
    }

  private:
    bool advance() {
        auto next = tokenizer_.next();
        if (!next) {
            return false;
        }
        token_ = std::move(*next);
        return true;
    }

    bool isKeyword(const char* keyword) const {
        return token_.kind == TokenKind::Word && equalsIgnoringCase(token_.text, keyword);
    }

    // "%NAME%" becomes its replacement, "%%" a single "%".
    bool replace(const std::string& text, std::string& out) const {
        // With MODULE replaced by /m.so, "%MODULE%,1" becomes "/m.so,1", and "50%%" becomes "50%".
        // A percent sign without a partner or an unknown name fails. Inserted text is not scanned
        // again, so percent signs in a replacement stay as they are.
        out.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out += text[i];
                continue;
            }
            const std::size_t end = text.find('%', i + 1);
            if (end == std::string::npos) {
                return false;
            }
            if (end == i + 1) {
                out += '%';
            } else {
                const auto found = replacements_.find(text.substr(i + 1, end - i - 1));
                if (found == replacements_.end()) {
                    return false;
                }
                out += found->second;
            }
            // Moves to the closing percent sign; the loop's own step then passes it.
            i = end;
        }
        return true;
    }

    // A name or string token, replaced, then the next token.
    bool take(std::string& out, bool quotedOnly) {
        if (token_.kind != TokenKind::String && (quotedOnly || token_.kind != TokenKind::Word)) {
            return false;
        }
        // The text must be replaced before advance(), which overwrites token_.
        return replace(token_.text, out) && advance();
    }

    // "= s 'text'" after a name.
    bool stringValue(std::string& out) {
        // "s" is the only value type accepted; any other word after the equals sign fails.
        if (token_.kind != TokenKind::Equals || !advance() || !isKeyword("s") || !advance()) {
            return false;
        }
        return take(out, true);
    }

    // Keys and values up to the closing brace, which it consumes.
    bool parseBody(std::vector<ScriptKey>& keys, ScriptKey* owner, int depth) {
        // The body of the root has depth 0 and each nested body is one deeper, so depth 64 still
        // parses and 65 fails.
        if (depth > kMaxDepth) {
            return false;
        }
        // End is not tested here: on a missing closing brace parseKey meets End, and take()
        // refuses it.
        while (token_.kind != TokenKind::Close) {
            if (isKeyword("val")) {
                // Values belong to keys; the root has none.
                if (owner == nullptr) {
                    return false;
                }
                std::string name;
                std::string value;
                if (!advance() || !take(name, false) || !stringValue(value)) {
                    return false;
                }
                // owner points at the key still being built in the calling parseKey, which is
                // moved into its parent's list only after its body is complete, so the pointer
                // holds throughout.
                owner->values.emplace_back(std::move(name), std::move(value));
                continue;
            }
            ScriptKey key;
            if (!parseKey(key, depth)) {
                return false;
            }
            keys.push_back(std::move(key));
        }
        return advance();
    }

    bool parseKey(ScriptKey& key, int depth) {
        // Both words may appear, in either order and repeatedly. They are only recorded as flags
        // here and change nothing in the parsing.
        while (isKeyword("NoRemove") || isKeyword("ForceRemove")) {
            (isKeyword("NoRemove") ? key.noRemove : key.forceRemove) = true;
            if (!advance()) {
                return false;
            }
        }
        // The checks run on the name after replacement, so a replacement that brings in a
        // backslash, or a name that escapeKeyName refuses, fails here as well.
        if (!take(key.name, false) || key.name.find('\\') != std::string::npos ||
            !escapeKeyName(key.name)) {
            return false;
        }
        if (token_.kind == TokenKind::Equals) {
            // Set apart from the text so that a default with no characters can be told from no
            // default at all.
            key.hasDefault = true;
            if (!stringValue(key.defaultValue)) {
                return false;
            }
        }
        if (token_.kind == TokenKind::Open) {
            return advance() && parseBody(key.subkeys, &key, depth + 1);
        }
        return true;
    }

    Tokenizer tokenizer_;
    const RegistrarReplacements& replacements_;
    Token token_;
};

}  // namespace

HRESULT parseRegistryScript(std::string_view script, const RegistrarReplacements& replacements,
                            std::vector<ScriptKey>& keys) {
    keys.clear();
    Parser parser(script, replacements);
    if (!parser.parse(keys)) {
        // Keys read before the error are already in the list, so it is emptied to keep callers
        // from using half a script.
        keys.clear();
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace notar2::com::registry
