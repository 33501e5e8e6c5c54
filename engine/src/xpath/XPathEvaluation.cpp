/*
 * Evaluates XPath over a Xerces document in a forked child and brings the resulting node addresses
 * back through a pipe. In the child, evaluateInProcess() wraps the tree for Xalan and runs the
 * expression under a memory cap; a Header, a message and raw pointers are then sent. In the
 * parent, evaluate() collects the bytes while watching the deadline and the poll function, and
 * hands nodes on only after a complete answer. filter() calls evaluate() once for each step, then
 * combines the resulting sets in one walk of the document in the calling process.
 */
#include "XPathEvaluation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/PlatformSupport/PrefixResolver.hpp>
#include <xalanc/PlatformSupport/XSLException.hpp>
#include <xalanc/XPath/Function.hpp>
#include <xalanc/XPath/NodeRefListBase.hpp>
#include <xalanc/XPath/XObjectFactoryDefault.hpp>
#include <xalanc/XPath/XPath.hpp>
#include <xalanc/XPath/XPathConstructionContextDefault.hpp>
#include <xalanc/XPath/XPathEnvSupportDefault.hpp>
#include <xalanc/XPath/XPathExecutionContextDefault.hpp>
#include <xalanc/XPath/XPathFactoryDefault.hpp>
#include <xalanc/XPath/XPathProcessorImpl.hpp>
#include <xalanc/XalanDOM/XalanNamedNodeMap.hpp>
#include <xalanc/XercesParserLiaison/XercesDOMSupport.hpp>
#include <xalanc/XercesParserLiaison/XercesDocumentWrapper.hpp>
#include <xalanc/XercesParserLiaison/XercesParserLiaison.hpp>
#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace notar2::xpath {
namespace {

using xercesc::DOMNode;

// A limit of the budget reached inside Xalan; it unwinds the evaluation.
struct LimitReached {
    // Becomes the message the caller sees, together with the limit code instead of the general
    // failure code.
    std::string what;
};

// The caller asked to stop while the filter walked the document.
struct Stopped {};

// The shortest time between two calls of the caller's poll function, in evaluate() and in the
// filter walk alike.
constexpr int64_t kPollEveryMs = 100;
const char* const kCancelledMessage = "The XPath evaluation was cancelled";

// Monotonic time does not jump when the wall clock is set. The budget's deadlineMs is compared
// with this value, so it must be an absolute time on the same clock: 12 s and 345678901 ns give
// 12345.
int64_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Names the whole allowance, totalMs, although the checks themselves compare with deadlineMs.
std::string timeLimitMessage(const Notar2XPathBudget& budget) {
    return "The XPath evaluation exceeded its time limit of " + std::to_string(budget.totalMs) +
           " ms";
}

std::string utf8(const XMLCh* text, size_t length = std::string::npos) {
    // With a length given, the text need not be terminated; the copy adds the zero that
    // transcode() reads up to. Without a length the text must be terminated already.
    std::u16string copy =
        length == std::string::npos ? std::u16string(text) : std::u16string(text, length);
    char* bytes = xercesc::XMLString::transcode(copy.c_str());
    std::string result = bytes != nullptr ? bytes : "";
    // transcode() allocates the bytes with Xerces's own manager, so they go back through release()
    // after being copied.
    xercesc::XMLString::release(&bytes);
    return result;
}

// Xalan's memory for one evaluation, refused past the byte budget.  Each block carries its
// size so that what is freed is counted back.
class BudgetMemory final : public xercesc::MemoryManager {
  public:
    explicit BudgetMemory(size_t limit) : limit_(limit) {}

    // Exceptions take their memory from the general manager: they leave evaluateInProcess() after
    // this object is gone, and must still be readable then.
    xercesc::MemoryManager* getExceptionMemoryManager() override {
        return xercesc::XMLPlatformUtils::fgMemoryManager;
    }
    void* allocate(XMLSize_t size) override {
        // Written as a subtraction so that a huge size cannot wrap the sum around; the first test
        // keeps the subtraction from going below zero. With a limit of 100 and 70 in use, 30 more
        // passes (70 > 70 is false) and 31 is refused (70 > 69).
        if (size > limit_ || used_ > limit_ - size) {
            throw LimitReached{"The XPath evaluation exceeded its memory limit of " +
                               std::to_string(limit_ / (1024 * 1024)) + " MB"};
        }
        // Only the requested size counts toward the budget; the header in front of each block does
        // not.
        auto* block = static_cast<unsigned char*>(::operator new(size + kHeader));
        std::memcpy(block, &size, sizeof size);
        used_ += size;
        return block + kHeader;
    }
    void deallocate(void* pointer) override {
        if (pointer == nullptr) {
            return;
        }
        // Steps back to the start of the real block, so only pointers given out by allocate() may
        // come here.
        auto* block = static_cast<unsigned char*>(pointer) - kHeader;
        XMLSize_t size = 0;
        std::memcpy(&size, block, sizeof size);
        used_ -= size;
        ::operator delete(block);
    }

  private:
    // Wide enough to hold the size, and a full alignment unit, so that the address after the
    // header is still aligned for ordinary types.
    static constexpr size_t kHeader = alignof(std::max_align_t);
    size_t limit_;
    size_t used_ = 0;
};

// The namespace the here() function is installed under, and the prefix it is called by once
// the expression is rewritten: Xalan takes only prefixed names for functions of its own.
const XMLCh kHereNamespace[] = u"urn:notar2:xpath:here";
const XMLCh kHerePrefix[] = u"notar2-here";

// The prefixes of the expression's namespace context, and the one of here().
class Namespaces final : public xalanc::PrefixResolver {
  public:
    // The pairs form a flat list ended by a null prefix: a, urn:1, b, urn:2, null binds two
    // prefixes. When a prefix occurs twice the first binding stays, because emplace() does not
    // replace.
    Namespaces(const uint16_t* const* pairs, xercesc::MemoryManager& memory) : memory_(memory) {
        for (; pairs != nullptr && pairs[0] != nullptr; pairs += 2) {
            const auto* prefix = reinterpret_cast<const XMLCh*>(pairs[0]);
            const XMLCh* uri = pairs[1] != nullptr ? reinterpret_cast<const XMLCh*>(pairs[1]) : u"";
            uris_.emplace(prefix, std::make_unique<xalanc::XalanDOMString>(uri, memory_));
        }
        // Assigned after the loop, so this binding replaces one the caller may have given for the
        // same prefix.
        uris_[kHerePrefix] = std::make_unique<xalanc::XalanDOMString>(kHereNamespace, memory_);
    }
    // Null means the prefix is not bound. The string returned belongs to this object, which must
    // outlive its use by Xalan.
    const xalanc::XalanDOMString* getNamespaceForPrefix(
        const xalanc::XalanDOMString& prefix) const override {
        const auto found = uris_.find(std::u16string(prefix.c_str(), prefix.length()));
        return found != uris_.end() ? found->second.get() : nullptr;
    }
    const xalanc::XalanDOMString& getURI() const override { return base_; }

  private:
    // Must stay declared before base_, whose initialiser uses it: members are initialised in order
    // of declaration.
    xercesc::MemoryManager& memory_;
    std::map<std::u16string, std::unique_ptr<xalanc::XalanDOMString>> uris_;
    xalanc::XalanDOMString base_{memory_};
};

// here(): the node that bears the expression.
class HereFunction final : public xalanc::Function {
  public:
    // The node is a wrapper node owned by the liaison, not by the function, so the liaison has to
    // outlive it.
    explicit HereFunction(xalanc::XalanNode* here) : here_(here) {}

    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext& context, xalanc::XalanNode* node,
                               const XObjectArgVectorType& args,
                               const xalanc::Locator* locator) const override {
        // A call with arguments is reported with the text of getError().
        if (!args.empty()) {
            generalError(context, node, locator);
        }
        return context.getXObjectFactory().createNodeSet(here_);
    }
    xalanc::XObjectPtr execute(xalanc::XPathExecutionContext& context, xalanc::XalanNode*,
                               const xalanc::Locator*) const override {
        return context.getXObjectFactory().createNodeSet(here_);
    }
    using xalanc::Function::execute;
    xalanc::Function* clone(xercesc::MemoryManager& memory) const override {
        return xalanc::XalanCopyConstruct(memory, *this);
    }

  protected:
    const xalanc::XalanDOMString& getError(xalanc::XalanDOMString& buffer) const override {
        buffer.assign("here() takes no arguments");
        return buffer;
    }

  private:
    xalanc::XalanNode* here_;
};

// Asked about the character before a candidate name. In where( the letters here follow a w, and in
// x:here( a colon, so neither counts as a call of here(). Everything beyond ASCII is taken as part
// of a name.
bool nameCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-' || c == u'.' || c == u':' || c > 0x7f;
}

// Where the expression calls the function `name`, outside string literals: the offsets of
// the name in each call.
std::vector<size_t> functionCalls(const std::u16string& expression, const std::u16string& name) {
    std::vector<size_t> calls;
    char16_t quote = 0;
    for (size_t i = 0; i < expression.size(); ++i) {
        const char16_t c = expression[i];
        // Inside a literal only the quote that opened it ends it, as XPath 1.0 has no escapes; the
        // other kind is plain text. For 'here()' = here() the only offset found is 11.
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (expression.compare(i, name.size(), name) == 0 &&
                   (i == 0 || !nameCharacter(expression[i - 1]))) {
            // Blanks may stand between a function name and its parenthesis, so they are skipped.
            // Without a parenthesis next, as in here/a or hereby(), the match is an element name
            // or a longer name.
            size_t next = i + name.size();
            while (next < expression.size() &&
                   (expression[next] == u' ' || expression[next] == u'\t' ||
                    expression[next] == u'\n' || expression[next] == u'\r')) {
                ++next;
            }
            if (next < expression.size() && expression[next] == u'(') {
                calls.push_back(i);
            }
        }
    }
    return calls;
}

bool callsFunction(const std::u16string& expression, const std::u16string& name) {
    return !functionCalls(expression, name).empty();
}

// The expression with each call of here() (outside string literals) prefixed.
std::u16string prefixHere(const std::u16string& expression) {
    std::u16string result;
    size_t from = 0;
    // here()/a becomes notar2-here:here()/a. The offsets refer to the original expression, so the
    // result is built in a separate string.
    for (const size_t call : functionCalls(expression, u"here")) {
        result.append(expression, from, call - from);
        result += kHerePrefix;
        result += u':';
        // Continues at the name, not after it: the name itself is copied with the next piece.
        from = call;
    }
    result.append(expression, from, std::u16string::npos);
    return result;
}

// Evaluates the query in this process, within the byte budget, into `nodes`.
void evaluateInProcess(const Notar2XPathQuery& query, const Notar2XPathBudget& budget,
                       std::vector<const DOMNode*>& nodes) {
    // Declared first so that it is destroyed last; the Xalan objects below give their blocks back
    // to it in their destructors.
    BudgetMemory memory(budget.maxBytes);
    // The document must have been passed as a DOMDocument pointer, while context and here are read
    // as DOMNode pointers. DOMDocument has several base classes, so the two kinds of address can
    // differ for the same document.
    const auto* document = static_cast<const xercesc::DOMDocument*>(query.document);
    xalanc::XercesParserLiaison liaison(memory);
    xalanc::XercesDOMSupport support(liaison);
    // The whole wrapper tree, without the maps from Xerces nodes to it unless id() needs them
    // (it finds the Xerces element first): filling them costs more than most evaluations.
    // Results are mapped back from each wrapper node itself.
    const bool maps = callsFunction(reinterpret_cast<const XMLCh*>(query.expression), u"id");
    // The flags ask for no thread safety, the whole wrapper tree at once, and the node maps only
    // when id() is called. The wrappers belong to the liaison.
    xalanc::XalanDocument* wrapped = liaison.createDocument(document, false, true, maps);
    xalanc::XercesDocumentWrapper* wrapper = liaison.mapDocumentToWrapper(wrapped);
    // The document is translated by hand, and cast to DOMNode because addresses of that type are
    // what travels back to the parent.
    auto toDom = [&](xalanc::XalanNode* node) -> const DOMNode* {
        return node == wrapped ? static_cast<const DOMNode*>(document) : wrapper->mapNode(node);
    };
    // The wrapper node of a Xerces node, found by a walk: needed for two nodes at most.
    auto toXalan = [&](const void* node) -> xalanc::XalanNode* {
        const auto* domNode = static_cast<const DOMNode*>(node);
        // A document node has no owner document, so the document itself also enters this branch
        // and gives the root wrapper. Null and nodes of another document give null.
        if (domNode == nullptr || domNode->getOwnerDocument() != document) {
            return domNode == document ? wrapped : nullptr;
        }
        std::vector<xalanc::XalanNode*> pending{wrapped};
        while (!pending.empty()) {
            xalanc::XalanNode* candidate = pending.back();
            pending.pop_back();
            if (toDom(candidate) == domNode) {
                return candidate;
            }
            // Attributes are searched as well, since getFirstChild() does not reach them and the
            // wanted node may be one.
            if (const xalanc::XalanNamedNodeMap* attributes = candidate->getAttributes()) {
                for (xalanc::XalanSize_t a = 0; a < attributes->getLength(); ++a) {
                    pending.push_back(attributes->item(a));
                }
            }
            for (xalanc::XalanNode* child = candidate->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                pending.push_back(child);
            }
        }
        return nullptr;
    };
    xalanc::XalanNode* context = toXalan(query.context);
    if (context == nullptr) {
        throw std::runtime_error("The XPath context node is not in the document");
    }

    xalanc::XPathEnvSupportDefault environment(memory);
    xalanc::XObjectFactoryDefault objects(memory);
    xalanc::XPathExecutionContextDefault execution(environment, support, objects);
    const Namespaces namespaces(query.namespaces, memory);
    // With no here node in this document the function is not installed, although calls of it are
    // still prefixed below. The table keeps a clone, so a temporary will do, and the local
    // installation concerns this environment alone.
    if (xalanc::XalanNode* here = toXalan(query.here)) {
        environment.installExternalFunctionLocal(xalanc::XalanDOMString(kHereNamespace, memory),
                                                 xalanc::XalanDOMString("here", memory),
                                                 HereFunction(here));
    }

    const std::u16string expression = prefixHere(reinterpret_cast<const XMLCh*>(query.expression));
    xalanc::XPathProcessorImpl processor(memory);
    xalanc::XPathFactoryDefault factory(memory);
    xalanc::XPathConstructionContextDefault construction(memory);
    // The factory owns the expression and frees it when it is destroyed.
    xalanc::XPath* path = factory.create();
    processor.initXPath(*path, construction,
                        xalanc::XalanDOMString(expression.c_str(), memory, expression.size()),
                        namespaces);
    // A predicate query asks for a truth value at each node and returns from this block; any other
    // query runs once, at the context node, and must give a node set.
    if (query.predicate != 0) {
        // The XPath transform's node set: every node at or below the context node, with the
        // attributes and namespace declarations (namespaces are expanded onto every element)
        // of each element, for which the expression is true.  Asking each node in document
        // order costs as much as the expression; the set written as one union expression
        // costs Xalan a sort that grows with the square of the document.
        std::vector<xalanc::XalanNode*> pending{context};
        auto test = [&](xalanc::XalanNode* node) {
            // The result may have any XPath type: boolean() counts a non-empty node set, a
            // non-empty string and a number other than zero or NaN as true.
            if (path->execute(node, namespaces, execution)->boolean(execution)) {
                // Checked before the node is added, so exactly maxNodes nodes are allowed: with a
                // limit of 3, the fourth match throws.
                if (nodes.size() >= budget.maxNodes) {
                    throw LimitReached{"The XPath result exceeded its limit of " +
                                       std::to_string(budget.maxNodes) + " nodes"};
                }
                nodes.push_back(toDom(node));
            }
        };
        while (!pending.empty()) {
            xalanc::XalanNode* node = pending.back();
            pending.pop_back();
            test(node);
            if (const xalanc::XalanNamedNodeMap* attributes = node->getAttributes()) {
                for (xalanc::XalanSize_t a = 0; a < attributes->getLength(); ++a) {
                    test(attributes->item(a));
                }
            }
            // The stack gives back the last entry first. Children b and c are pushed as b, c and
            // turned into c, b, so b and its whole subtree are tested before c; entries below
            // first stay as they were.
            const std::size_t first = pending.size();
            for (xalanc::XalanNode* child = node->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                pending.push_back(child);
            }
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
        }
        return;
    }
    const xalanc::XObjectPtr result = path->execute(context, namespaces, execution);
    // A number, string or boolean is refused here, as there are no nodes to return.
    if (result->getType() != xalanc::XObject::eTypeNodeSet) {
        throw std::runtime_error("The XPath expression does not give a node set");
    }
    const xalanc::NodeRefListBase& list = result->nodeset();
    // Tested before anything is copied; as in the predicate case, a result of exactly maxNodes
    // passes.
    if (list.getLength() > budget.maxNodes) {
        throw LimitReached{"The XPath result exceeded its limit of " +
                           std::to_string(budget.maxNodes) + " nodes"};
    }
    nodes.reserve(list.getLength());
    for (xalanc::NodeRefListBase::size_type i = 0; i < list.getLength(); ++i) {
        xalanc::XalanNode* item = list.item(i);
        nodes.push_back(toDom(item));
    }
}

// What the evaluating process sends back: the code, the message, then the nodes.
struct Header {
    // Sent as raw memory: both ends run the same program image, so layout and byte order agree.
    int32_t code;
    // In bytes, without a terminator.
    uint32_t messageLength;
    // The number of node pointers that follow the message, not their size in bytes.
    uint64_t count;
};

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A pipe may take fewer bytes than offered, so the rest is offered again. Size 0 succeeds at
    // once, which covers an empty message or an empty node list.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Worded like the message of BudgetMemory, so the caller reads the same text whichever cap was
// hit. Whole megabytes only: 1572864 bytes are shown as 1 MB.
std::string memoryLimitMessage(const Notar2XPathBudget& budget) {
    return "The XPath evaluation exceeded its memory limit of " +
           std::to_string(budget.maxBytes / (1024 * 1024)) + " MB";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC defines these macros, while Clang is asked through __has_feature. That test is nested in its
// own #if because a compiler without __has_feature could not parse the line.
#define NOTAR2_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NOTAR2_SANITIZED 1
#endif
#endif

// Not all of Xalan's memory passes its memory manager (strings do not): the child's address
// space is capped at what it maps now plus the budget, so that any allocation past it fails.
// Sanitizers reserve terabytes of address space up front and are left alone.
void capAddressSpace(size_t budget) {
#ifndef NOTAR2_SANITIZED
    // The first number in statm is the size of the address space in pages. Zero stands for not
    // known.
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    // Without the present size no sensible cap can be computed, so none is set and BudgetMemory's
    // own count remains the limit.
    if (pages == 0) {
        return;
    }
    // With 50000 pages of 4096 bytes mapped and a budget of 268435456 bytes, the cap is 204800000
    // + 268435456 = 473235456 bytes.
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + budget;
    const rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_AS, &cap);
#else
    (void)budget;
#endif
}

// Runs in the forked child and turns every outcome into one answer on the pipe. It leaves through
// _exit(), so exit handlers do not run and stdio buffers inherited from the parent are not written
// a second time.
[[noreturn]] void evaluateInChild(const Notar2XPathQuery& query, const Notar2XPathBudget& budget,
                                  int fd) {
    std::vector<const DOMNode*> nodes;
    int32_t code = NOTAR2_XPATH_OK;
    std::string message;
    try {
        // The cap applies to the whole process and lowers the hard limit too, so it may be set
        // only here in the child.
        capAddressSpace(budget.maxBytes);
        evaluateInProcess(query, budget, nodes);
    } catch (const LimitReached& limit) {
        code = NOTAR2_XPATH_LIMIT;
        message = limit.what;
    } catch (const xalanc::XSLException& error) {
        code = NOTAR2_XPATH_FAILED;
        message = "XPath error: " + utf8(error.getMessage().c_str(), error.getMessage().length());
    } catch (const std::bad_alloc&) {
        // Has to come before the std::exception handler, which would also catch bad_alloc and
        // report a plain failure instead of a limit.
        code = NOTAR2_XPATH_LIMIT;
        message = memoryLimitMessage(budget);
    } catch (const xercesc::OutOfMemoryException&) {
        // Xerces signals exhausted memory with a type of its own that does not derive from
        // std::exception, so it needs this separate handler.
        code = NOTAR2_XPATH_LIMIT;
        message = memoryLimitMessage(budget);
    } catch (const std::exception& error) {
        code = NOTAR2_XPATH_FAILED;
        message = error.what();
    } catch (...) {
        code = NOTAR2_XPATH_FAILED;
        message = "The XPath expression could not be evaluated";
    }
    // A predicate query may have gathered nodes before it failed; they are dropped so that an
    // error carries only its message.
    if (code != NOTAR2_XPATH_OK) {
        nodes.clear();
    }
    const Header header{code, static_cast<uint32_t>(message.size()), nodes.size()};
    // The order is what the parent relies on to find each part. It judges the answer by the number
    // of bytes received, so a write that stops halfway is noticed there.
    const bool sent = writeAll(fd, &header, sizeof header) &&
                      writeAll(fd, message.data(), message.size()) &&
                      writeAll(fd, nodes.data(), nodes.size() * sizeof(const DOMNode*));
    ::_exit(sent ? 0 : 1);
}

}  // namespace

// Xalan's evaluation cannot be interrupted from outside, and a hostile expression can keep it
// busy for hours: it runs in a child process, which shares the parent's tree (and so its node
// addresses) for free, and which is killed when the deadline passes or the caller's poll
// function asks to stop.
int evaluate(const Notar2XPathQuery& query, const Notar2XPathBudget& budget, Notar2XPathNodeFn add,
             void* sink, std::string& why) {
    // With the deadline already past, no process is started.
    if (nowMs() >= budget.deadlineMs) {
        why = timeLimitMessage(budget);
        return NOTAR2_XPATH_LIMIT;
    }
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of programs that other threads may start meanwhile.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        why = std::string("Cannot start the XPath evaluation: ") + std::strerror(errno);
        return NOTAR2_XPATH_FAILED;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("Cannot start the XPath evaluation: ") + std::strerror(errno);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return NOTAR2_XPATH_FAILED;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Does not return, so the code below runs only in the parent.
        evaluateInChild(query, budget, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);

    // Collects the whole answer before any of it is used. The parent has closed its copy of the
    // writing end, because otherwise read() would never report the end of input after the child is
    // gone.
    std::vector<unsigned char> received;
    bool late = false;
    bool cancelled = false;
    // With a poll function the wait is cut in tenths of a second, to ask it between them.
    const int64_t slice = budget.poll != nullptr ? kPollEveryMs : 1000;
    // The first question comes one interval after the start, so a quick evaluation finishes
    // without calling the poll function.
    int64_t nextPoll = nowMs() + kPollEveryMs;
    for (;;) {
        const int64_t now = nowMs();
        if (budget.poll != nullptr && now >= nextPoll) {
            nextPoll = now + kPollEveryMs;
            if (budget.poll(budget.pollContext) != 0) {
                cancelled = true;
                break;
            }
        }
        // Worked out anew on each round, so interrupted waits and a steady flow of data cannot
        // push the deadline back.
        const int64_t left = budget.deadlineMs - now;
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd wait{pipeEnds[0], POLLIN, 0};
        // Waits no longer than the time left: with 40 ms left and a slice of 100 the wait is 40
        // ms. The value is at most 1000, so it fits an int.
        const int ready = ::poll(&wait, 1, static_cast<int>(left > slice ? slice : left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The wait ran out without data; the next round looks at the poll function and the
        // deadline again.
        if (ready <= 0) {
            continue;
        }
        unsigned char buffer[65536];
        const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the child has closed its end, by finishing or by dying. The length
        // checks below tell the two apart.
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), buffer, buffer + count);
    }
    ::close(pipeEnds[0]);
    // Otherwise the pipe has already ended and the child is left to exit by itself.
    if (late || cancelled) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    // The child is collected on every path, killed or not, so that no zombie remains; a signal
    // only restarts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (cancelled) {
        why = kCancelledMessage;
        return NOTAR2_XPATH_CANCELLED;
    }
    if (late) {
        why = timeLimitMessage(budget);
        return NOTAR2_XPATH_LIMIT;
    }

    Header header{};
    // A child that died before answering, for example by a crash, leaves fewer bytes than a
    // header.
    if (received.size() < sizeof header) {
        why = "The XPath evaluation ended without a result";
        return NOTAR2_XPATH_FAILED;
    }
    std::memcpy(&header, received.data(), sizeof header);
    // A successful answer with three nodes and 8-byte pointers is 16 + 0 + 24 = 40 bytes; a
    // failure with a 20-byte message is 36. Any other length means the child stopped while
    // writing.
    const size_t expected =
        sizeof header + header.messageLength + header.count * sizeof(const DOMNode*);
    if (received.size() != expected) {
        why = "The XPath evaluation ended with an incomplete result";
        return NOTAR2_XPATH_FAILED;
    }
    if (header.code != NOTAR2_XPATH_OK) {
        why.assign(reinterpret_cast<const char*>(received.data() + sizeof header),
                   header.messageLength);
        return header.code;
    }
    const unsigned char* node = received.data() + sizeof header + header.messageLength;
    for (uint64_t i = 0; i < header.count; ++i, node += sizeof(const DOMNode*)) {
        // Copied out because a position in a byte buffer is not promised to be aligned for a
        // pointer.
        const DOMNode* item = nullptr;
        std::memcpy(&item, node, sizeof item);
        // The address is valid in this process because the tree existed before the fork and is
        // mapped at the same place in both. The document must therefore stay unchanged while the
        // evaluation runs.
        add(sink, item);
    }
    return NOTAR2_XPATH_OK;
}

namespace {

using NodeSet = std::unordered_set<const DOMNode*>;

// The sink that filter() gives to evaluate(). A set suffices, since the later walk supplies the
// document order and only asks for membership.
void collect(void* sink, const void* node) {
    static_cast<NodeSet*>(sink)->insert(static_cast<const DOMNode*>(node));
}

bool within(const DOMNode* node, const DOMNode* apex) {
    // An attribute has no parent in the DOM, so the climb starts at the element that owns it.
    if (node->getNodeType() == DOMNode::ATTRIBUTE_NODE) {
        node = static_cast<const xercesc::DOMAttr*>(node)->getOwnerElement();
    }
    for (; node != nullptr; node = node->getParentNode()) {
        if (node == apex) {
            return true;
        }
    }
    return false;
}

// Walks the document in order (an element, its attributes, its children), knowing for each
// step whether the node or one of its ancestors is in the step's set.
class FilterWalk {
  public:
    // Keeps references to its arguments, which must outlive the walk. Operations and sets run in
    // parallel: index s means the same step in both.
    FilterWalk(const std::vector<int>& operations, const std::vector<NodeSet>& sets,
               const Notar2XPathInput& input, const Notar2XPathBudget& budget,
               Notar2XPathNodeFn add, void* sink)
        : operations_(operations),
          sets_(sets),
          input_(input),
          budget_(budget),
          add_(add),
          sink_(sink),
          depthIn_(sets.size(), kNone) {}

    // Uses its own stack instead of recursion. The depth stored with each node shows which sets
    // the walk has left when it comes back up: if a node at depth 1 entered a set, its children at
    // depth 2 are in it, and its next sibling at depth 1 first clears it.
    void walk(const DOMNode* root) {
        struct Frame {
            const DOMNode* node;
            size_t depth;
        };
        std::vector<Frame> pending{{root, 0}};
        while (!pending.empty()) {
            const Frame frame = pending.back();
            pending.pop_back();
            leaveAbove(frame.depth);
            visit(frame.node, frame.depth);
            if (const xercesc::DOMNamedNodeMap* attributes = frame.node->getAttributes()) {
                for (XMLSize_t a = 0; a < attributes->getLength(); ++a) {
                    visit(attributes->item(a), frame.depth + 1);
                    // An attribute counts as one level below its element. Leaving that level at
                    // once keeps a selected attribute from passing its membership on to the next
                    // attribute or to the element's children.
                    leaveAbove(frame.depth + 1);
                }
            }
            std::vector<const DOMNode*> children;
            for (const DOMNode* child = frame.node->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                children.push_back(child);
            }
            // Pushed from last to first, so that the first child is taken next.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back({*child, frame.depth + 1});
            }
        }
    }

  private:
    // Marks a set that neither the current node nor an ancestor has entered; no real depth reaches
    // this value.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // Forgets the sets entered by nodes at `depth` or deeper: the walk has left them.
    void leaveAbove(size_t depth) {
        for (size_t& entered : depthIn_) {
            if (entered != kNone && entered >= depth) {
                entered = kNone;
            }
        }
    }

    void visit(const DOMNode* node, size_t depth) {
        // The clock is read only at every 4096th visit, as reading it for each node would slow the
        // walk.
        if ((++visited_ & 0xfff) == 0) {
            const int64_t now = nowMs();
            if (now >= budget_.deadlineMs) {
                throw LimitReached{timeLimitMessage(budget_)};
            }
            if (budget_.poll != nullptr && now >= nextPoll_) {
                nextPoll_ = now + kPollEveryMs;
                if (budget_.poll(budget_.pollContext) != 0) {
                    throw Stopped{};
                }
            }
        }
        // Steps apply in order, starting from everything. For a node in all sets of intersect,
        // subtract, union, the value goes true, false, true. The loop has no early exit, because
        // each set's entry depth must be updated even when the result looks settled.
        bool kept = true;
        for (size_t s = 0; s < sets_.size(); ++s) {
            // Only the outermost entry is recorded. If nodes at depths 1 and 3 on the same branch
            // are both in the set, the depth stays 1, so leaving the inner one does not end the
            // membership of the outer one's other descendants.
            if (depthIn_[s] == kNone && sets_[s].count(node) != 0) {
                depthIn_[s] = depth;
            }
            const bool in = depthIn_[s] != kNone;
            switch (operations_[s]) {
                case NOTAR2_XPATH_INTERSECT:
                    kept = kept && in;
                    break;
                case NOTAR2_XPATH_SUBTRACT:
                    kept = kept && !in;
                    break;
                default:
                    kept = kept || in;
                    break;
            }
        }
        if (!kept) {
            return;
        }
        // Asked last, as it can mean a climb through the ancestors or a call to the caller. With
        // an apex the input is its subtree; otherwise the member function decides, and with
        // neither nothing is in the input.
        const bool inInput = input_.apex != nullptr
                                 ? within(node, static_cast<const DOMNode*>(input_.apex))
                                 : input_.member != nullptr && input_.member(input_.set, node) != 0;
        if (inInput) {
            add_(sink_, node);
        }
    }

    const std::vector<int>& operations_;
    const std::vector<NodeSet>& sets_;
    const Notar2XPathInput& input_;
    const Notar2XPathBudget& budget_;
    Notar2XPathNodeFn add_;
    void* sink_;
    // For each step, the depth at which the current branch entered its set, or kNone.
    std::vector<size_t> depthIn_;
    uint64_t visited_ = 0;
    int64_t nextPoll_ = nowMs() + kPollEveryMs;
};

}  // namespace

int filter(const Notar2XPathFilterStep* steps, size_t count, const Notar2XPathInput& input,
           const Notar2XPathBudget& budget, Notar2XPathNodeFn add, void* sink, std::string& why) {
    if (count == 0) {
        why = "An XPath filter has no expression";
        return NOTAR2_XPATH_FAILED;
    }
    std::vector<NodeSet> sets(count);
    std::vector<int> operations;
    for (size_t s = 0; s < count; ++s) {
        // A copy, so that context and predicate can be set for the filter while the caller's step
        // stays untouched.
        Notar2XPathQuery query = steps[s].query;
        // Cast in two steps: the void pointer must first become the DOMDocument it was, so that
        // the conversion to its DOMNode base adjusts the address.
        query.context =
            static_cast<const DOMNode*>(static_cast<const xercesc::DOMDocument*>(query.document));
        query.predicate = 0;
        // Each step gets a child process and a memory budget of its own, but the deadline is
        // absolute, so the steps and the walk share one span of time.
        const int code = evaluate(query, budget, collect, &sets[s], why);
        if (code != NOTAR2_XPATH_OK) {
            return code;
        }
        operations.push_back(steps[s].operation);
    }
    try {
        // Walks the document of the first step. Membership is decided by node address, so the
        // other steps have to query the same document.
        FilterWalk(operations, sets, input, budget, add, sink)
            .walk(static_cast<const xercesc::DOMDocument*>(steps[0].query.document));
    } catch (const LimitReached& limit) {
        // Nodes found before the limit, or before a cancel, have already gone to the sink, so its
        // content counts only when the result is NOTAR2_XPATH_OK.
        why = limit.what;
        return NOTAR2_XPATH_LIMIT;
    } catch (const Stopped&) {
        why = kCancelledMessage;
        return NOTAR2_XPATH_CANCELLED;
    }
    return NOTAR2_XPATH_OK;
}

}  // namespace notar2::xpath
