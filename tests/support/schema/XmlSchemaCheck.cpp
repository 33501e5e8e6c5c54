/*
 * Loads an XML schema once and validates in-memory documents against it, returning what is wrong
 * as text. The constructor throws when the schema can't be loaded, so problems() has a schema to
 * work with. An empty result means the document is valid.
 */
#include "XmlSchemaCheck.h"

#include <libxml/parser.h>

#include <stdexcept>

namespace notar2::test {
namespace {

struct ParserContextFree {
    void operator()(xmlSchemaParserCtxt* context) const { xmlSchemaFreeParserCtxt(context); }
};
struct ValidContextFree {
    void operator()(xmlSchemaValidCtxt* context) const { xmlSchemaFreeValidCtxt(context); }
};
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Called once per error; appending keeps them all, in the order libxml2 reports them.
void collect(void* sink, const xmlError* error) {
    auto& text = *static_cast<std::string*>(sink);
    text += "line " + std::to_string(error->line) + ": " + (error->message ? error->message : "");
}

}  // namespace

XmlSchemaCheck::XmlSchemaCheck(const std::string& path) {
    const std::unique_ptr<xmlSchemaParserCtxt, ParserContextFree> parser(
        xmlSchemaNewParserCtxt(path.c_str()));
    if (parser) {
        schema_.reset(xmlSchemaParse(parser.get()));
    }
    if (!schema_) {
        throw std::runtime_error("cannot load the schema " + path);
    }
}

std::string XmlSchemaCheck::problems(const std::string& document) const {
    // NONET keeps the parser off the network, and the other two flags stop it printing to standard
    // error; "report.xml" merely names the in-memory document.
    const std::unique_ptr<xmlDoc, DocumentFree> parsed(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), "report.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!parsed) {
        return "not well-formed XML";
    }
    const std::unique_ptr<xmlSchemaValidCtxt, ValidContextFree> context(
        xmlSchemaNewValidCtxt(schema_.get()));
    std::string text;
    xmlSchemaSetValidStructuredErrors(
        context.get(), [](void* sink, xmlErrorPtr error) { collect(sink, error); }, &text);
    // A nonzero result can come without a message, for instance -1 for an internal error or a null
    // context, and an empty string would then pass as valid.
    if (xmlSchemaValidateDoc(context.get(), parsed.get()) != 0 && text.empty()) {
        text = "invalid";
    }
    return text;
}

}  // namespace notar2::test
