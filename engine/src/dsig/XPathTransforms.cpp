#include "dsig/XPathTransforms.h"

#include <time.h>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/dsig/DSIGReference.hpp>
#include <xsec/dsig/DSIGReferenceList.hpp>
#include <xsec/dsig/DSIGSignature.hpp>
#include <xsec/dsig/DSIGTransformBase64.hpp>
#include <xsec/dsig/DSIGTransformC14n.hpp>
#include <xsec/dsig/DSIGTransformEnvelope.hpp>
#include <xsec/dsig/DSIGTransformList.hpp>
#include <xsec/dsig/DSIGTransformXPath.hpp>
#include <xsec/dsig/DSIGTransformXPathFilter.hpp>
#include <xsec/dsig/DSIGTransformXSL.hpp>
#include <xsec/framework/XSECEnv.hpp>
#include <xsec/framework/XSECException.hpp>
#include <xsec/transformers/TXFMBase.hpp>
#include <xsec/transformers/TXFMChain.hpp>
#include <xsec/transformers/TXFMParser.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "dsig/TransformParts.h"
#include "runtime/Progress.h"
#include "runtime/XPathModule.h"
#include "xml/XmlText.h"

namespace notar2 {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::XMLString;

// The limits of XPath in one verification, after those of secure validation in Santuario:
// few transforms, short expressions, and a budget of time and memory the evaluation cannot
// overrun (it runs in a child process that is killed at the deadline).
constexpr std::size_t kMaxExpressionLength = 4096;         // characters of one expression
constexpr std::size_t kMaxTransformsPerReference = 5;      // in a reference that uses XPath
constexpr std::size_t kMaxFilterExpressions = 10;          // XPath elements of one filter
constexpr std::size_t kNodesPerSecond = 25000;             // more time for large documents
constexpr int64_t kTimeBudgetMs = 10000;                   // all XPath of one verification
constexpr std::size_t kMaxBytes = std::size_t{512} << 20;  // Xalan's memory, one evaluation
constexpr std::size_t kMaxNodes = std::size_t{8} << 20;    // nodes of one result

constexpr const char* kXPointerTransform = "http://www.w3.org/2001/04/xmldsig-more/xptr";

int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Nodes (attributes included) of a document, for the time budget.
std::size_t countNodes(const DOMNode* root) {
    std::size_t count = 0;
    std::vector<const DOMNode*> pending{root};
    while (!pending.empty()) {
        const DOMNode* node = pending.back();
        pending.pop_back();
        ++count;
        if (const xercesc::DOMNamedNodeMap* attributes = node->getAttributes()) {
            count += attributes->getLength();
        }
        for (const DOMNode* child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            pending.push_back(child);
        }
    }
    return count;
}

// The time budget: kTimeBudgetMs and kNodesPerSecond more for each second a large document
// takes to be read by Xalan, or NOTAR2_XPATH_TIME_LIMIT_MS when it is a positive number of
// milliseconds (a server may want less, a batch of large documents more).
int64_t timeBudgetMs(const DOMDocument& document) {
    const char* given = std::getenv("NOTAR2_XPATH_TIME_LIMIT_MS");
    if (given != nullptr && *given != '\0') {
        char* end = nullptr;
        const long long value = std::strtoll(given, &end, 10);
        if (*end == '\0' && value > 0) {
            return static_cast<int64_t>(value);
        }
    }
    return kTimeBudgetMs + static_cast<int64_t>(countNodes(&document) / kNodesPerSecond) * 1000;
}

// Asked by the module while an evaluation runs: the request's progress is reported as it
// stands, and a cancel stops the evaluation.
int pollProgress(void* progress) { return static_cast<Progress*>(progress)->tick() ? 0 : 1; }

// The XPath budget of one verification; its clock starts with the first evaluation.
class Budget {
  public:
    const Notar2XPathBudget& started(const DOMDocument& document) {
        if (!started_) {
            started_ = true;
            budget_.totalMs = timeBudgetMs(document);
            budget_.deadlineMs = nowMs() + budget_.totalMs;
            // Without a progress callback there is nothing to ask.
            Progress* progress = Progress::current();
            budget_.poll = progress != nullptr ? pollProgress : nullptr;
            budget_.pollContext = progress;
        }
        return budget_;
    }

  private:
    bool started_ = false;
    Notar2XPathBudget budget_{0, kTimeBudgetMs, kMaxBytes, kMaxNodes, nullptr, nullptr};
};

[[noreturn]] void refuse(const std::string& message) {
    throw XSECException(XSECException::XPathError, message.c_str());
}

const Notar2XPathModule& module() {
    std::string why;
    const XPathModule* loaded = engineXPathModule(why);
    if (loaded == nullptr) {
        refuse(why);
    }
    return loaded->functions();
}

bool isElement(const DOMNode* node, const XMLCh* ns, const char* localName) {
    return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE &&
           node->getLocalName() != nullptr && XMLString::equals(node->getNamespaceURI(), ns) &&
           XMLString::equals(node->getLocalName(), XmlText(localName));
}

std::vector<DOMElement*> childElements(const DOMNode* parent, const XMLCh* ns,
                                       const char* localName) {
    std::vector<DOMElement*> found;
    for (DOMNode* child = parent != nullptr ? parent->getFirstChild() : nullptr; child != nullptr;
         child = child->getNextSibling()) {
        if (isElement(child, ns, localName)) {
            found.push_back(static_cast<DOMElement*>(child));
        }
    }
    return found;
}

// The text an expression element bears.
std::u16string expressionOf(const DOMElement& element) {
    std::u16string text;
    for (const DOMNode* child = element.getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::TEXT_NODE ||
            child->getNodeType() == DOMNode::CDATA_SECTION_NODE) {
            text += child->getNodeValue();
        }
    }
    if (text.size() > kMaxExpressionLength) {
        refuse("The XPath expression has " + std::to_string(text.size()) +
               " characters, more than the limit of " + std::to_string(kMaxExpressionLength));
    }
    return text;
}

// The prefixes in scope at an element, nearest declaration first, as the module takes them:
// prefix, URI, ..., then null.  The default namespace plays no part in XPath 1.0.
class NamespaceContext {
  public:
    explicit NamespaceContext(const DOMElement& element) {
        const XMLCh* xmlnsUri = DSIGConstants::s_unicodeStrURIXMLNS;
        for (const DOMNode* node = &element; node != nullptr; node = node->getParentNode()) {
            const xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
            for (XMLSize_t a = 0; attributes != nullptr && a < attributes->getLength(); ++a) {
                const DOMNode* attribute = attributes->item(a);
                if (!XMLString::equals(attribute->getNamespaceURI(), xmlnsUri) ||
                    XMLString::equals(attribute->getLocalName(), u"xmlns")) {
                    continue;
                }
                std::u16string prefix = attribute->getLocalName();
                bool seen = false;
                for (std::size_t p = 0; p < texts_.size(); p += 2) {
                    seen = seen || texts_[p] == prefix;
                }
                if (!seen) {
                    texts_.push_back(std::move(prefix));
                    texts_.emplace_back(attribute->getNodeValue());
                }
            }
        }
        for (const std::u16string& text : texts_) {
            pointers_.push_back(reinterpret_cast<const uint16_t*>(text.c_str()));
        }
        pointers_.push_back(nullptr);
        pointers_.push_back(nullptr);
    }
    NamespaceContext(NamespaceContext&& other) noexcept = default;
    const uint16_t* const* pairs() const { return pointers_.data(); }

  private:
    std::vector<std::u16string> texts_;
    std::vector<const uint16_t*> pointers_;
};

// One expression with what it needs to be evaluated: its namespace context and here().
struct Expression {
    DOMElement* element;
    std::u16string text;
    NamespaceContext namespaces;

    explicit Expression(DOMElement* e) : element(e), text(expressionOf(*e)), namespaces(*e) {}

    Notar2XPathQuery query(const DOMDocument* document, const DOMNode* context,
                           bool predicate) const {
        // Nodes cross as DOMNode pointers, the document alone as a DOMDocument.  here() has
        // no node when the expression works on another document (a parsed resource).
        const DOMNode* here = element->getOwnerDocument() == document ? element : nullptr;
        return {document,
                context,
                here,
                reinterpret_cast<const uint16_t*>(text.c_str()),
                namespaces.pairs(),
                predicate ? 1 : 0};
    }
};

void addNode(void* sink, const void* node) {
    static_cast<XSECXPathNodeList*>(sink)->addNode(static_cast<const DOMNode*>(node));
}

// An input node set that was made before the namespaces were expanded onto every element:
// an expanded declaration stands for a namespace node of its element, which is in the set
// when the element is.
struct InputList {
    const XSECXPathNodeList* nodes;
    const XSECNameSpaceExpander* expander;  // null when the input came expanded

    bool holds(const DOMNode* node) const {
        if (nodes->hasNode(node)) {
            return true;
        }
        if (expander == nullptr || node->getNodeType() != DOMNode::ATTRIBUTE_NODE ||
            !expander->nodeWasAdded(const_cast<DOMNode*>(node))) {
            return false;
        }
        return nodes->hasNode(static_cast<const xercesc::DOMAttr*>(node)->getOwnerElement());
    }
};

int memberOf(void* set, const void* node) {
    return static_cast<const InputList*>(set)->holds(static_cast<const DOMNode*>(node)) ? 1 : 0;
}

// Adds a node only when the input node set holds it.
struct Intersection {
    XSECXPathNodeList* output;
    const InputList* input;
};
void addNodeInInput(void* sink, const void* node) {
    auto* intersection = static_cast<Intersection*>(sink);
    const auto* domNode = static_cast<const DOMNode*>(node);
    if (intersection->input->holds(domNode)) {
        intersection->output->addNode(domNode);
    }
}

// A node set made by XPath, read by the canonicaliser that follows it as the library's own
// XPath transformers' sets are: over a document whose namespaces are expanded onto every
// element, so that namespace nodes are attributes that can be in the set or not.
class NodeSetTransformer : public TXFMBase {
  public:
    explicit NodeSetTransformer(DOMDocument* document) : TXFMBase(document) {}

    void setInput(TXFMBase* source) override {
        if (source->getOutputType() == TXFMBase::BYTE_STREAM) {
            // Bytes (an external resource) are parsed into a document of their own.
            auto parser = std::make_unique<TXFMParser>(mp_expansionDoc);
            try {
                parser->setInput(source);
            } catch (...) {
                input = source;
                throw;
            }
            input = parser.release();
            input->expandNameSpaces();
        } else {
            input = source;
        }
        document_ = input->getDocument();
        expandNameSpaces();
        keepComments = input->getCommentsStatus();
    }
    ioType getInputType() const override { return DOM_NODES; }
    ioType getOutputType() const override { return DOM_NODES; }
    nodeType getNodeType() const override { return DOM_NODE_XPATH_NODESET; }
    unsigned int readBytes(XMLByte* const, const unsigned int) override { return 0; }
    DOMDocument* getDocument() const override { return document_; }

  protected:
    // The node the input is rooted at, or null when the input is itself a node set.
    const DOMNode* inputApex() const {
        switch (input->getNodeType()) {
            case DOM_NODE_DOCUMENT:
                return document_;
            case DOM_NODE_DOCUMENT_FRAGMENT:
            case DOM_NODE_DOCUMENT_NODE:
                return input->getFragmentNode();
            case DOM_NODE_XPATH_NODESET:
                return nullptr;
            default:
                refuse("An XPath transform has no nodes to work on");
        }
    }
    Notar2XPathInput moduleInput() {
        const DOMNode* apex = inputApex();
        inputList_ = {&input->getXPathNodeList(), input->nameSpacesExpanded() ? nullptr : mp_nse};
        return {apex, apex != nullptr ? nullptr : memberOf,
                apex != nullptr ? nullptr : &inputList_};
    }
    // A cancelled evaluation leaves an empty node set: the library's chain ends without an
    // exception through it, and the request answers -64 once the library returns.
    void check(int code, const char* why) {
        if (code == NOTAR2_XPATH_CANCELLED && progressCancelled()) {
            m_XPathMap.clear();
        } else if (code != NOTAR2_XPATH_OK) {
            refuse(why);
        }
    }

    DOMDocument* document_ = nullptr;
    InputList inputList_{};
};

class XPathTransformer final : public NodeSetTransformer {
  public:
    using NodeSetTransformer::NodeSetTransformer;

    // The XPath transform: every input node for which the expression is true.
    void evaluate(const Expression& expression, Budget& budget) {
        if (progressCancelled()) {
            return;  // an empty node set, as after a cancelled evaluation
        }
        const Notar2XPathModule& functions = module();
        const DOMNode* apex = inputApex();
        char why[512] = "";
        int code = NOTAR2_XPATH_OK;
        if (apex != nullptr) {
            const Notar2XPathQuery query = expression.query(document_, apex, true);
            code = functions.evaluate(&query, &budget.started(*document_), addNode, &m_XPathMap,
                                      why, sizeof why);
        } else {
            // The expression runs over the whole document, then the input's nodes are kept.
            const Notar2XPathQuery query = expression.query(document_, document_, true);
            moduleInput();
            Intersection intersection{&m_XPathMap, &inputList_};
            code = functions.evaluate(&query, &budget.started(*document_), addNodeInInput,
                                      &intersection, why, sizeof why);
        }
        check(code, why);
    }

    // XPath Filter 2.0 and XPointer: the steps applied to the document, within the input.
    void filter(const std::vector<std::pair<const Expression*, int>>& steps, Budget& budget) {
        if (progressCancelled()) {
            return;
        }
        const Notar2XPathModule& functions = module();
        std::vector<Notar2XPathFilterStep> moduleSteps;
        for (const auto& [expression, operation] : steps) {
            moduleSteps.push_back({expression->query(document_, document_, false), operation});
        }
        const Notar2XPathInput in = moduleInput();
        char why[512] = "";
        check(functions.filter(moduleSteps.data(), moduleSteps.size(), &in,
                               &budget.started(*document_), addNode, &m_XPathMap, why, sizeof why),
              why);
    }
};

void checkTransformCount(std::size_t count) {
    if (count > kMaxTransformsPerReference) {
        refuse("A reference with XPath has " + std::to_string(count) +
               " transforms, more than the limit of " + std::to_string(kMaxTransformsPerReference));
    }
}

class XPathTransform final : public DSIGTransformXPath {
  public:
    XPathTransform(const XSECEnv* env, DOMNode* node, std::shared_ptr<Budget> budget,
                   std::size_t siblings)
        : DSIGTransformXPath(env, node), budget_(std::move(budget)), siblings_(siblings) {}

    void appendTransformer(TXFMChain* chain) override {
        checkTransformCount(siblings_);
        const std::vector<DOMElement*> elements =
            childElements(mp_txfmNode, DSIGConstants::s_unicodeStrURIDSIG, "XPath");
        if (elements.size() != 1) {
            refuse("An XPath transform needs exactly one XPath element");
        }
        const Expression expression(elements.front());
        auto* transformer = new XPathTransformer(mp_env->getParentDocument());
        chain->appendTxfm(transformer);  // the chain owns it from here
        transformer->evaluate(expression, *budget_);
    }

  private:
    std::shared_ptr<Budget> budget_;
    std::size_t siblings_;
};

class XPathFilterTransform final : public DSIGTransformXPathFilter {
  public:
    XPathFilterTransform(const XSECEnv* env, DOMNode* node, std::shared_ptr<Budget> budget,
                         std::size_t siblings)
        : DSIGTransformXPathFilter(env, node), budget_(std::move(budget)), siblings_(siblings) {}

    void appendTransformer(TXFMChain* chain) override {
        checkTransformCount(siblings_);
        const std::vector<DOMElement*> elements =
            childElements(mp_txfmNode, DSIGConstants::s_unicodeStrURIXPF, "XPath");
        if (elements.empty()) {
            refuse("An XPath Filter 2.0 transform has no XPath element");
        }
        if (elements.size() > kMaxFilterExpressions) {
            refuse("An XPath Filter 2.0 transform has " + std::to_string(elements.size()) +
                   " expressions, more than the limit of " + std::to_string(kMaxFilterExpressions));
        }
        std::vector<Expression> expressions;
        std::vector<std::pair<const Expression*, int>> steps;
        expressions.reserve(elements.size());
        for (DOMElement* element : elements) {
            const std::string operation = toUtf8(element->getAttribute(u"Filter"));
            int code = NOTAR2_XPATH_INTERSECT;
            if (operation == "subtract") {
                code = NOTAR2_XPATH_SUBTRACT;
            } else if (operation == "union") {
                code = NOTAR2_XPATH_UNION;
            } else if (operation != "intersect") {
                refuse("Unknown XPath Filter 2.0 operation \"" + operation + "\"");
            }
            expressions.emplace_back(element);
            steps.emplace_back(&expressions.back(), code);
        }
        auto* transformer = new XPathTransformer(mp_env->getParentDocument());
        chain->appendTxfm(transformer);
        transformer->filter(steps, *budget_);
    }

  private:
    std::shared_ptr<Budget> budget_;
    std::size_t siblings_;
};

// The XPointer transform: the nodes an xpointer() expression selects, each with its subtree,
// within the input.
class XPointerTransform final : public DSIGTransform {
  public:
    XPointerTransform(const XSECEnv* env, DOMNode* node, std::shared_ptr<Budget> budget,
                      std::size_t siblings)
        : DSIGTransform(env, node), budget_(std::move(budget)), siblings_(siblings) {}

    void appendTransformer(TXFMChain* chain) override {
        checkTransformCount(siblings_);
        const XmlText ns(kXPointerTransform);
        const std::vector<DOMElement*> elements = childElements(mp_txfmNode, ns, "XPointer");
        if (elements.size() != 1) {
            refuse("An XPointer transform needs exactly one XPointer element");
        }
        Expression expression(elements.front());
        expression.text = innerExpression(expression.text);
        auto* transformer = new XPathTransformer(mp_env->getParentDocument());
        chain->appendTxfm(transformer);
        transformer->filter({{&expression, NOTAR2_XPATH_INTERSECT}}, *budget_);
    }
    DOMElement* createBlankTransform(DOMDocument*) override { return nullptr; }
    void load() override {}

  private:
    // The expression of "xpointer(...)", the only scheme taken.
    static std::u16string innerExpression(const std::u16string& pointer) {
        const std::u16string space = u" \t\r\n";
        const std::size_t first = pointer.find_first_not_of(space);
        const std::size_t last = pointer.find_last_not_of(space);
        const std::u16string scheme = u"xpointer(";
        if (first == std::u16string::npos || pointer.compare(first, scheme.size(), scheme) != 0 ||
            pointer[last] != u')' || last < first + scheme.size()) {
            refuse("Only xpointer() expressions are taken in an XPointer transform");
        }
        return pointer.substr(first + scheme.size(), last - first - scheme.size());
    }

    std::shared_ptr<Budget> budget_;
    std::size_t siblings_;
};

std::string algorithmOf(const DOMNode* transform) {
    return transform != nullptr && transform->getNodeType() == DOMNode::ELEMENT_NODE
               ? toUtf8(static_cast<const DOMElement*>(transform)->getAttribute(u"Algorithm"))
               : std::string();
}

bool usesXPath(const std::string& algorithm) {
    return algorithm == URI_ID_XPATH || algorithm == URI_ID_XPF || algorithm == kXPointerTransform;
}

// A transform object for a Transform element, as the library makes them, with the engine's
// own for XPath; null for an algorithm that cannot be remade.
DSIGTransform* transformFor(const XSECEnv* env, DOMNode* node, const std::string& algorithm,
                            const std::shared_ptr<Budget>& budget, std::size_t siblings) {
    if (algorithm == URI_ID_XPATH) {
        return new XPathTransform(env, node, budget, siblings);
    }
    if (algorithm == URI_ID_XPF) {
        return new XPathFilterTransform(env, node, budget, siblings);
    }
    if (algorithm == kXPointerTransform) {
        return new XPointerTransform(env, node, budget, siblings);
    }
    if (algorithm == URI_ID_ENVELOPE) {
        return new DSIGTransformEnvelope(env, node);
    }
    if (algorithm == URI_ID_BASE64) {
        return new DSIGTransformBase64(env, node);
    }
    if (algorithm == URI_ID_XSLT) {
        return new DSIGTransformXSL(env, node);
    }
    return new DSIGTransformC14n(env, node);
}

void supplyList(DSIGTransformList& transforms, const std::shared_ptr<Budget>& budget) {
    struct Part {
        const XSECEnv* env;
        DOMNode* node;
        std::string algorithm;
    };
    std::vector<Part> parts;
    bool any = false;
    for (DSIGTransformList::size_type t = 0; t < transforms.getSize(); ++t) {
        DOMNode* node = TransformParts::node(*transforms.item(t));
        parts.push_back({TransformParts::env(*transforms.item(t)), node, algorithmOf(node)});
        any = any || usesXPath(parts.back().algorithm);
    }
    if (!any) {
        return;
    }
    // The list gives transforms back only at its end: it is rebuilt, each transform made again
    // from its element.
    while (transforms.getSize() > 0) {
        transforms.removeTransform(0);  // deletes it
    }
    for (const Part& part : parts) {
        std::unique_ptr<DSIGTransform> transform(
            transformFor(part.env, part.node, part.algorithm, budget, parts.size()));
        transform->load();
        transforms.addTransform(transform.release());
    }
}

void supplyReferences(DSIGReferenceList* references, const std::shared_ptr<Budget>& budget) {
    for (DSIGReferenceList::size_type i = 0; references != nullptr && i < references->getSize();
         ++i) {
        DSIGReference* reference = references->item(i);
        if (DSIGTransformList* transforms = reference->getTransforms()) {
            supplyList(*transforms, budget);
        }
        if (reference->isManifest()) {
            supplyReferences(reference->getManifestReferenceList(), budget);
        }
    }
}

}  // namespace

void supplyXPathTransforms(DSIGSignature& signature) {
    supplyReferences(signature.getReferenceList(), std::make_shared<Budget>());
}

XPointerTransformsHidden::XPointerTransformsHidden(const DOMElement& signature) {
    // The transforms of references only, those of SignedInfo and of manifests in Objects: the
    // library runs a RetrievalMethod's transforms itself, and must go on refusing what it does
    // not know there.  Direct children only, so that large Objects are not walked.
    const XMLCh* dsig = DSIGConstants::s_unicodeStrURIDSIG;
    std::vector<DOMElement*> references;
    for (DOMElement* signedInfo : childElements(&signature, dsig, "SignedInfo")) {
        for (DOMElement* reference : childElements(signedInfo, dsig, "Reference")) {
            references.push_back(reference);
        }
    }
    for (DOMElement* object : childElements(&signature, dsig, "Object")) {
        for (DOMElement* manifest : childElements(object, dsig, "Manifest")) {
            for (DOMElement* reference : childElements(manifest, dsig, "Reference")) {
                references.push_back(reference);
            }
        }
    }
    for (DOMElement* reference : references) {
        for (DOMElement* list : childElements(reference, dsig, "Transforms")) {
            for (DOMElement* transform : childElements(list, dsig, "Transform")) {
                if (algorithmOf(transform) == kXPointerTransform) {
                    transform->setAttribute(u"Algorithm", XmlText(URI_ID_ENVELOPE));
                    hidden_.push_back(transform);
                }
            }
        }
    }
}

XPointerTransformsHidden::~XPointerTransformsHidden() {
    const XmlText algorithm(kXPointerTransform);
    for (DOMElement* transform : hidden_) {
        transform->setAttribute(u"Algorithm", algorithm);
    }
}

}  // namespace notar2
