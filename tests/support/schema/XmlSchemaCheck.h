// Checks documents against an XML schema with libxml2, which shares no code with the writer.
#pragma once

#include <libxml/xmlschemas.h>

#include <memory>
#include <string>

namespace notar2::test {

class XmlSchemaCheck {
  public:
    // Loads the schema at `path`, with the schemas it imports beside it.
    explicit XmlSchemaCheck(const std::string& path);

    // The schema's complaints about `document`; empty when it is valid.
    std::string problems(const std::string& document) const;

  private:
    struct SchemaFree {
        void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
    };
    std::unique_ptr<xmlSchema, SchemaFree> schema_;
};

}  // namespace notar2::test
