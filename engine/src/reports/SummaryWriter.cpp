/*
 * Renders the result as indented plain text. writeSummary hands a result with signatures to a
 * Writer, which walks the signature tree depth first and appends finished lines to one string.
 * Text taken from the document or its certificates goes through printable() before it is joined to
 * a line, so a line break inside it cannot start a line of its own.
 */
#include "reports/SummaryWriter.h"

#include <cstdint>

#include "reports/SignatureTree.h"

namespace notar2::reports {
namespace {

using namespace validation;

// Text from a certificate or document with its control characters, C1 ones included, made
// '?', so that it cannot move the cursor or recolour the terminal it is printed on.
std::string printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        // In UTF-8 the C1 controls are the byte pairs C2 80 to C2 9F. Both bytes become a single
        // '?', while a pair such as C2 A9 falls through and is copied.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) >= 0x80 &&
            static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            // Bytes from 0x80 up are copied as they are, which keeps other multi-byte characters
            // whole.
            out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
    }
    return out;
}

// Joins what is covered with its flags: "a.txt" with the flags "x" and "y" gives "a.txt [x; y]",
// and without flags just "a.txt". A generic phrase for the scope type stands in when no
// description is given.
std::string coverage(const ScopeEntry& scope) {
    std::string what = scope.what;
    if (what.empty()) {
        switch (scope.type) {
            case ScopeType::Full:
                what = "the whole document";
                break;
            case ScopeType::Partial:
                what = "a part of the document";
                break;
            case ScopeType::Digest:
                what = "detached data";
                break;
            case ScopeType::SignedProperties:
                what = "signed properties";
                break;
        }
    }
    for (std::size_t i = 0; i < scope.flags.size(); ++i) {
        what += (i == 0 ? " [" : "; ") + scope.flags[i];
    }
    return printable(what + (scope.flags.empty() ? "" : "]"));
}

// Good for one write() call, which moves the text out. It keeps a reference to the result, and its
// tree points into the same result, so that must outlive the Writer.
class Writer {
  public:
    explicit Writer(const ValidationResult& result)
        : result_(result), tree_(signatureTree(result)) {}

    std::string write() {
        for (const std::size_t root : tree_.roots) {
            writeSignature(root, 0);
        }
        return std::move(out_);
    }

  private:
    void line(int depth, const std::string& text) {
        out_.append(2 * depth, ' ');
        out_ += text;
        out_ += '\n';
    }

    // Writes one signature and, through recursion, its counter-signatures.
    void writeSignature(std::size_t index, int depth) {
        const SignatureResult& signature = result_.signatures[index];
        const SignatureFacts& facts = signature.facts;
        const Conclusion& conclusion = signature.conclusion;

        std::string head = tree_.parent[index]
                               ? "Counter-signature " + printable(facts.id) + " of " +
                                     printable(tree_.parent[index]->facts.id)
                               : "Signature " + printable(facts.id);
        head += " (" + std::string(nameOf(facts.level)) +
                "): " + std::string(nameOf(conclusion.indication));
        if (conclusion.subIndication != SubIndication::None) {
            head += " / " + std::string(nameOf(conclusion.subIndication));
        }
        line(depth, head);
        // Details are one step deeper than the heading, and counter-signatures start at that same
        // depth: a top heading has no indent, its details and the counter-signature's heading have
        // 2 spaces, the latter's details 4.
        ++depth;
        // Only the first error is shown; the JSON report lists them all.
        if (!conclusion.passed() && !conclusion.errors.empty()) {
            line(depth, "Why: " + printable(conclusion.errors.front()));
        }

        if (facts.hmac) {
            line(depth, "Signed with: a shared secret (HMAC)");
        } else if (!facts.chain.certificates.empty()) {
            line(depth, "Signed by: " + printable(facts.chain.certificates.front().subject));
        }

        std::string when;
        if (facts.claimedSigningTime) {
            when = isoTime(*facts.claimedSigningTime) + " (claimed)";
        }
        // Both times can stand on one line, as in "T1 (claimed); proven by a time-stamp of T2", so
        // that the signer's claim is not mistaken for the proven time.
        if (signature.bestSignatureTime) {
            when += (when.empty() ? "" : "; ") + std::string("proven by a time-stamp of ") +
                    isoTime(*signature.bestSignatureTime);
        }
        if (!when.empty()) {
            line(depth, "Signing time: " + when);
        }

        for (const ReferenceFacts& reference : facts.references) {
            line(depth, "Covers: " + coverage(reference.scope));
        }
        for (const std::size_t child : tree_.children[index]) {
            writeSignature(child, depth);
        }
    }

    const ValidationResult& result_;
    const SignatureTree tree_;
    std::string out_;
};

}  // namespace

// A result with signatures has at least one root, since loops of parents are cut, so the text is
// never empty.
std::string writeSummary(const ValidationResult& result) {
    if (result.signatures.empty()) {
        return "No signature was found in the document.\n";
    }
    return Writer(result).write();
}

}  // namespace notar2::reports
