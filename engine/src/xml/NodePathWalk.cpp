#include "xml/NodePathWalk.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNodeFilter.hpp>
#include <xercesc/dom/DOMTreeWalker.hpp>

#include <cstdlib>
#include <memory>

#include "Notar2.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;
using xercesc::DOMTreeWalker;

struct WalkerReleaser {
    void operator()(DOMTreeWalker* walker) const { walker->release(); }
};
using Walker = std::unique_ptr<DOMTreeWalker, WalkerReleaser>;

// The elements of the text after the leading "0;" that makes the walk descend into the walk
// root.  Reading stops at the first empty element and ignores what follows the last ";".
class Tokens {
  public:
    explicit Tokens(const std::string& nodePaths) : rest_("0;" + nodePaths) {}

    bool next(std::string& token) {
        const auto end = rest_.find(';');
        if (end == std::string::npos || end == 0) {
            return false;
        }
        token = rest_.substr(0, end);
        rest_.erase(0, end + 1);
        return true;
    }
    bool selectionFollows() const { return !rest_.empty() && rest_[0] == 'X'; }

  private:
    std::string rest_;
};

Walker newWalker(DOMElement* root) {
    // Entity references are expanded, so elements inside them count where they stand.
    return Walker(root->getOwnerDocument()->createTreeWalker(
        root, xercesc::DOMNodeFilter::SHOW_ELEMENT, nullptr, true));
}

// A number that does not parse counts as 0, as the first digits of the text would.
long position(const std::string& token) { return std::strtol(token.c_str(), nullptr, 10); }

}  // namespace

void walkNodePaths(DOMElement* walkRoot, const std::string& nodePaths, int sigType,
                   const SelectionHandler& select) {
    Tokens tokens(nodePaths);
    Walker walker = newWalker(walkRoot);
    DOMElement* current = walkRoot;
    std::string token;
    while (tokens.next(token)) {
        if (token != "X") {
            const long count = position(token);
            for (long i = 0; i < count; ++i) {
                current = static_cast<DOMElement*>(walker->nextSibling());
                if (current == nullptr) {
                    break;
                }
            }
            if (!tokens.selectionFollows()) {
                current = static_cast<DOMElement*>(walker->firstChild());
            }
            continue;
        }
        if (!select(current)) {
            return;
        }
        // Enveloped groups go on from the element just selected; the others start again.
        if (sigType != SIG_TYPE_ENVELOPED) {
            walker = newWalker(walkRoot);
            current = sigType == SIG_TYPE_ENVELOPING && tokens.selectionFollows()
                          ? walkRoot
                          : static_cast<DOMElement*>(walker->firstChild());
        }
    }
}

bool nodePathsSelectAnything(const std::string& nodePaths) {
    Tokens tokens(nodePaths);
    std::string token;
    while (tokens.next(token)) {
        if (token == "X") {
            return true;
        }
    }
    return false;
}

}  // namespace notar2
