// Reads values out of an XML document by XPath with libxml2, the prefix vr standing for the
// namespace of ETSI TS 119 102-2 v1.4.1 validation reports.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

namespace notar2::reports::test {

class XmlQuery {
  public:
    explicit XmlQuery(const std::string& document);  // throws when it is not well-formed

    // The XPath expression's value as a string, as XPath's string() gives it.
    std::string text(const std::string& expression) const;

  private:
    struct DocumentFree {
        void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
    };
    std::unique_ptr<xmlDoc, DocumentFree> document_;
};

}  // namespace notar2::reports::test
