/*
 * Parses a document once into a libxml2 tree, then evaluates each expression against it in a
 * context of its own. What libxml2 allocates is held by unique_ptr with a matching deleter, so it
 * is released on the throwing paths too.
 */
#include "XmlQuery.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

namespace notar2::reports::test {
namespace {

struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct StringFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

}  // namespace

XmlQuery::XmlQuery(const std::string& document)
    : document_(xmlReadMemory(document.data(), static_cast<int>(document.size()), "report.xml",
                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR)) {
    if (!document_) {
        throw std::runtime_error("not well-formed XML");
    }
}

std::string XmlQuery::text(const std::string& expression) const {
    const std::unique_ptr<xmlXPathContext, ContextFree> context(
        xmlXPathNewContext(document_.get()));
    // XPath 1.0 knows no default namespace: an element of the report is found only through a
    // registered prefix, and the registration lasts as long as this context.
    xmlXPathRegisterNs(context.get(), xml("vr"), xml("http://uri.etsi.org/19102/v1.4.1#"));
    // For a node-set string() takes the first node in document order, and gives an empty string
    // when there is none.
    const std::string wrapped = "string(" + expression + ")";
    const std::unique_ptr<xmlXPathObject, ObjectFree> value(
        xmlXPathEvalExpression(xml(wrapped.c_str()), context.get()));
    if (!value) {
        throw std::runtime_error("bad XPath " + expression);
    }
    const std::unique_ptr<xmlChar, StringFree> text(xmlXPathCastToString(value.get()));
    return reinterpret_cast<const char*>(text.get());
}

}  // namespace notar2::reports::test
