/*
 * Decodes and digests the Base64 text of elements carried by the first Signature while the parser
 * reads them, then checks the references to them against the kept digests. During the parse,
 * divert() accepts an element and opens a Target, text() feeds its decoder and end() closes its
 * digests. Afterwards usable() judges the finished tree and matches() the loaded signature; false
 * from either means the kept digests must not be used. matches() also fills divertedReferences_,
 * by which checkHash() and verify() choose between a kept digest and the library's own check.
 */
#include "verify/StreamedReferences.h"

#include <openssl/evp.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNodeFilter.hpp>
#include <xercesc/dom/DOMTreeWalker.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformBase64.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/enc/XSECCryptoException.hpp>
#include <xsec/enc/XSECCryptoProvider.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "dsig/StreamedBase64.h"
#include "xml/IdAttributes.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

const XmlText kDsig("http://www.w3.org/2000/09/xmldsig#");
const XmlText kBase64("http://www.w3.org/2000/09/xmldsig#base64");
const XmlText kManifestType("http://www.w3.org/2000/09/xmldsig#Manifest");

// The digests whose references are diverted, as the library names them.
const EVP_MD* digestOf(const XMLCh* uri) {
    static const struct {
        XmlText uri;
        const EVP_MD* (*md)();
    } kDigests[] = {
        {XmlText("http://www.w3.org/2000/09/xmldsig#sha1"), EVP_sha1},
        {XmlText("http://www.w3.org/2001/04/xmlenc#sha256"), EVP_sha256},
        {XmlText("http://www.w3.org/2001/04/xmldsig-more#sha384"), EVP_sha384},
        {XmlText("http://www.w3.org/2001/04/xmlenc#sha512"), EVP_sha512},
    };
    // An algorithm outside the table, or a missing one, gives null, and that keeps the reference
    // from being diverted.
    for (const auto& digest : kDigests) {
        if (uri != nullptr && XMLString::equals(uri, digest.uri)) {
            return digest.md();
        }
    }
    return nullptr;
}

bool isSignatureElement(const DOMNode* node, const char16_t* localName) {
    return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE &&
           XMLString::equals(node->getNamespaceURI(), kDsig) && node->getLocalName() != nullptr &&
           XMLString::equals(node->getLocalName(), reinterpret_cast<const XMLCh*>(localName));
}

const XMLCh* attributeValue(const DOMElement& element, const char16_t* name) {
    const xercesc::DOMAttr* attribute =
        element.getAttributeNode(reinterpret_cast<const XMLCh*>(name));
    return attribute != nullptr ? attribute->getValue() : nullptr;
}

// The element children of `parent`, in order.
std::vector<const DOMElement*> elementChildren(const DOMElement& parent) {
    std::vector<const DOMElement*> children;
    for (const DOMElement* child = parent.getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling()) {
        children.push_back(child);
    }
    return children;
}

// The digest of a reference that takes its element's text through one Base64 transform and
// nothing else, or null for any other reference.
const EVP_MD* plainBase64Digest(const DOMElement& reference) {
    const XMLCh* type = attributeValue(reference, u"Type");
    // A manifest reference needs the content of its element as a list of further references, so
    // that content has to stay in the tree.
    if (type != nullptr && XMLString::equals(type, kManifestType)) {
        return nullptr;
    }
    const auto parts = elementChildren(reference);
    // The three parts must stand in exactly this order. A reference without Transforms has two
    // children and is refused here, since its digest is not taken over decoded Base64.
    if (parts.size() != 3 || !isSignatureElement(parts[0], u"Transforms") ||
        !isSignatureElement(parts[1], u"DigestMethod") ||
        !isSignatureElement(parts[2], u"DigestValue")) {
        return nullptr;
    }
    const auto transforms = elementChildren(*parts[0]);
    // A second transform, or an element inside the one there is, could change what is digested, so
    // both leave the reference to the library.
    if (transforms.size() != 1 || !isSignatureElement(transforms[0], u"Transform") ||
        transforms[0]->getFirstElementChild() != nullptr) {
        return nullptr;
    }
    const XMLCh* algorithm = attributeValue(*transforms[0], u"Algorithm");
    if (algorithm == nullptr || !XMLString::equals(algorithm, kBase64)) {
        return nullptr;
    }
    return digestOf(attributeValue(*parts[1], u"Algorithm"));
}

// The Id of an element, when it has exactly one attribute that counts as an Id.
const XMLCh* onlyId(const DOMElement& element) {
    const xercesc::DOMNamedNodeMap* attributes = element.getAttributes();
    const XMLCh* id = nullptr;
    for (XMLSize_t i = 0; attributes != nullptr && i < attributes->getLength(); ++i) {
        const DOMNode* attribute = attributes->item(i);
        if (!isIdAttribute(*attribute)) {
            continue;
        }
        // With two Ids, references could name the element by either one, and comparing a single Id
        // would miss some of them. Null makes divert() leave such an element alone.
        if (id != nullptr) {
            return nullptr;
        }
        id = attribute->getNodeValue();
    }
    return id;
}

// A Xerces tree walker belongs to its document and is given back with release(), so the default
// delete of unique_ptr would be wrong.
struct WalkerReleaser {
    void operator()(xercesc::DOMTreeWalker* walker) const { walker->release(); }
};

// What the library's decoder throws for padding first or second in a group.
const char* const kRefusedText = "XSCrypt:Base64 - Invalid character at start of base 64 block";

}  // namespace

// One diverted element with the digests of its decoded text. The decoder's callback holds this
// object's address, so a Target must stay where it was built; targets_ therefore keeps pointers,
// and its growth moves none of them.
struct StreamedReferences::Target {
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    struct Digest {
        const EVP_MD* md;
        std::unique_ptr<EVP_MD_CTX, ContextFree> context;
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
    };

    explicit Target(const DOMElement& e)
        : element(&e), decoder([this](const unsigned char* bytes, std::size_t count) {
              for (Digest& digest : digests) {
                  EVP_DigestUpdate(digest.context.get(), bytes, count);
              }
          }) {}

    const Digest* digest(const EVP_MD* md) const {
        for (const Digest& d : digests) {
            // Comparing pointers is enough, because OpenSSL returns the same EVP_MD for an
            // algorithm at each call.
            if (d.md == md) {
                return &d;
            }
        }
        return nullptr;
    }

    const DOMElement* element;
    std::u16string id;
    std::vector<const DOMElement*> references;  // in SignedInfo
    // One entry for each distinct algorithm: two references with SHA-256 and one with SHA-512 give
    // two entries, both fed by a single decoding.
    std::vector<Digest> digests;
    StreamedBase64 decoder;
    bool ended = false;
};

StreamedReferences::StreamedReferences() = default;
StreamedReferences::~StreamedReferences() = default;

// Decides, when an element opens, whether its text goes to a decoder instead of the tree. A true
// answer makes the element current until end(), and each refusal leaves no trace in targets_.
bool StreamedReferences::divert(const DOMElement& element, const DOMNode& parent) {
    if (firstSignature_ == nullptr && isSignatureElement(&element, u"Signature")) {
        firstSignature_ = &element;
        return false;
    }
    // Before a Signature has been seen firstSignature_ is null, which equals no parent, so nothing
    // is diverted.
    if (&parent != firstSignature_) {
        return false;
    }
    // The signature's own parts are read from the tree; only carried content is diverted.
    if (XMLString::equals(element.getNamespaceURI(), kDsig) &&
        !XMLString::equals(element.getLocalName(), reinterpret_cast<const XMLCh*>(u"Object"))) {
        return false;
    }
    const XMLCh* id = onlyId(element);
    if (id == nullptr) {
        return false;
    }
    const DOMElement* signedInfo = nullptr;
    // The tree holds just what was parsed so far. Content that stands before SignedInfo finds none
    // here and is kept, because its references cannot be known yet.
    for (const DOMElement* child : elementChildren(*firstSignature_)) {
        if (isSignatureElement(child, u"SignedInfo")) {
            signedInfo = child;
            break;
        }
    }
    if (signedInfo == nullptr) {
        return false;
    }
    auto target = std::make_unique<Target>(element);
    target->id = reinterpret_cast<const char16_t*>(id);
    const std::u16string uri = u"#" + target->id;
    // For the Id "data", references with the URI "#data" are collected. A single one that is not
    // the plain case refuses the whole element, as it would need the text. Other ways of writing
    // the URI are not matched here; usable() looks for those after the parse.
    for (const DOMElement* reference : elementChildren(*signedInfo)) {
        const XMLCh* referenceUri = attributeValue(*reference, u"URI");
        if (!isSignatureElement(reference, u"Reference") || referenceUri == nullptr ||
            uri != reinterpret_cast<const char16_t*>(referenceUri)) {
            continue;
        }
        const EVP_MD* md = plainBase64Digest(*reference);
        if (md == nullptr) {
            return false;
        }
        target->references.push_back(reference);
        // A context is started only for an algorithm not yet present, and before the first text
        // arrives, since a digest begun later would miss bytes.
        if (target->digest(md) == nullptr) {
            std::unique_ptr<EVP_MD_CTX, Target::ContextFree> context(EVP_MD_CTX_new());
            if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
                return false;
            }
            target->digests.push_back({md, std::move(context), {}, 0});
        }
    }
    if (target->references.empty()) {
        return false;
    }
    current_ = target.get();
    targets_.push_back(std::move(target));
    return true;
}

// Relies on divert() having returned true with no end() since: current_ is not checked for null.
void StreamedReferences::text(const XMLCh* characters, XMLSize_t length) {
    current_->decoder.put(characters, length);
}

void StreamedReferences::end() {
    // The decoder finishes before the digests are closed, so that bytes it may still hand over are
    // counted; a closed context takes no more.
    current_->decoder.finish();
    for (Target::Digest& digest : current_->digests) {
        EVP_DigestFinal_ex(digest.context.get(), digest.value, &digest.length);
    }
    current_->ended = true;
    current_ = nullptr;
}

bool StreamedReferences::usable(const xercesc::DOMDocument& document, const DOMElement& signature,
                                const std::set<std::string>& twice) const {
    // The digests belong to the first Signature met while parsing, so they serve no other
    // signature element.
    if (spoiled_ || &signature != firstSignature_) {
        return false;
    }
    std::set<const DOMElement*> diverted;
    for (const auto& target : targets_) {
        const std::string id = toUtf8(reinterpret_cast<const XMLCh*>(target->id.c_str()));
        // An element whose end was not reached has no final digest, and an Id that stands twice
        // does not say which element a reference means.
        if (!target->ended || twice.count(id) != 0) {
            return false;
        }
        diverted.insert(target->references.begin(), target->references.end());
    }
    // Any other URI in the document that reaches a diverted element or an element around it
    // would read the text the tree no longer has.
    auto& mutableDocument = const_cast<xercesc::DOMDocument&>(document);
    // The walk starts at the document element and includes it. The const_cast is there because
    // Xerces creates walkers and looks up Ids through non-const methods.
    const std::unique_ptr<xercesc::DOMTreeWalker, WalkerReleaser> walker(
        mutableDocument.createTreeWalker(mutableDocument.getDocumentElement(),
                                         xercesc::DOMNodeFilter::SHOW_ELEMENT, nullptr, true));
    for (DOMNode* node = walker->getCurrentNode(); node != nullptr; node = walker->nextNode()) {
        const auto* element = static_cast<const DOMElement*>(node);
        const XMLCh* uri = attributeValue(*element, u"URI");
        // The diverted references are the ones allowed to name these elements, so they are passed
        // over.
        if (uri == nullptr || diverted.count(element) != 0) {
            continue;
        }
        const auto id = sameDocumentTarget(uri);
        if (!id) {
            continue;
        }
        // An empty name counts as the whole document, which contains the diverted elements.
        if (id->empty()) {
            return false;
        }
        const DOMNode* named =
            mutableDocument.getElementById(reinterpret_cast<const XMLCh*>(id->c_str()));
        // Climbs from each diverted element to the root. If "#S" names the Signature around a
        // diverted Object, the second step of the climb meets it and the answer is false. A name
        // that no element bears stops the climb at once.
        for (const auto& target : targets_) {
            for (const DOMNode* around = target->element; named != nullptr && around != nullptr;
                 around = around->getParentNode()) {
                if (around == named) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Compares the library's reading of the references with the one made during the parse. It must run
// before verify() or checkHash(): until the set is filled, they would send diverted references to
// the library, which would find an empty element.
bool StreamedReferences::matches(const DSIGSignature& signature) {
    divertedReferences_.clear();
    const DSIGReferenceList* references = signature.getReferenceList();
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        const DSIGReference* reference = references->item(i);
        const Target* target = targetOf(*reference);
        if (target == nullptr) {
            continue;
        }
        const DSIGTransformList* transforms = reference->getTransforms();
        // The checks made on the markup in plainBase64Digest() are repeated on the loaded objects,
        // because the library's reading is what decides the result.
        if (reference->isManifest() || transforms == nullptr || transforms->getSize() != 1 ||
            dynamic_cast<const DSIGTransformBase64*>(transforms->item(0)) == nullptr ||
            target->digest(digestOf(reference->getAlgorithmURI())) == nullptr) {
            return false;
        }
        divertedReferences_.insert(reference);
    }
    return true;
}

const StreamedReferences::Target* StreamedReferences::targetOf(
    const DSIGReference& reference) const {
    const XMLCh* uri = reference.getURI();
    if (uri == nullptr || uri[0] != u'#') {
        return nullptr;
    }
    for (const auto& target : targets_) {
        // The Id is compared from the character after the "#", so "#data" finds the target "data".
        if (target->id == reinterpret_cast<const char16_t*>(uri + 1)) {
            return target.get();
        }
    }
    return nullptr;
}

bool StreamedReferences::checkHash(const DSIGReference& reference) const {
    if (divertedReferences_.count(&reference) == 0) {
        return reference.checkHash();
    }
    // Not null here: matches() puts a reference in the set only after finding its target.
    const Target* target = targetOf(reference);
    if (target->decoder.refused()) {
        throw XSECCryptoException(XSECCryptoException::Base64Error, kRefusedText);
    }
    const Target::Digest* digest = target->digest(digestOf(reference.getAlgorithmURI()));
    const unsigned int size = XSECPlatformUtils::g_cryptoProvider->getMaxHashSize();
    // The comparison is limited to the library's largest hash size, which is also the size of the
    // buffer read into.
    const unsigned int length = std::min(digest->length, size);
    if (length == 0) {
        return false;
    }
    std::vector<XMLByte> read(size);
    // The lengths must agree before any bytes are compared: a DigestValue of 20 bytes against a
    // SHA-256 digest of 32 fails, even if those 20 bytes are equal.
    return reference.readHash(read.data(), size) == length &&
           std::memcmp(read.data(), digest->value, length) == 0;
}

// Goes on after a failure, so that messages names each reference that failed. A null list counts
// as valid.
bool StreamedReferences::verifyList(const DSIGReferenceList* list, std::string& messages) const {
    bool valid = true;
    const int size = list != nullptr ? static_cast<int>(list->getSize()) : 0;
    for (int i = 0; i < size; ++i) {
        const DSIGReference* reference = list->item(static_cast<DSIGReferenceList::size_type>(i));
        if (!checkHash(*reference)) {
            messages += "Reference URI=\"" + toUtf8(reference->getURI()) + "\" failed to verify\n";
            valid = false;
        }
        if (reference->isManifest()) {
            // The nested call stands left of the && so that a manifest's references are checked
            // even when valid is already false.
            valid = verifyList(reference->getManifestReferenceList(), messages) && valid;
        }
    }
    return valid;
}

bool StreamedReferences::verify(const DSIGSignature& signature, std::string& messages) const {
    std::string references;
    // Both results are taken before they are combined, so the signature value is checked even when
    // a reference failed. The reference messages come first, and the previous content of messages
    // is replaced.
    const bool referencesValid = verifyList(signature.getReferenceList(), references);
    const bool valueValid = signature.verifySignatureOnly();
    messages = references + toUtf8(signature.getErrMsgs());
    return referencesValid && valueValid;
}

}  // namespace notar2
