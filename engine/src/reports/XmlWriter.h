// Writes an indented XML document element by element, escaping every name's value and text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notar2::reports {

class XmlWriter {
  public:
    using Attributes = std::vector<std::pair<std::string_view, std::string>>;

    XmlWriter();  // starts with the XML declaration

    void start(std::string_view name, const Attributes& attributes = {});
    void end();
    // An element holding text alone; an empty element when `text` is empty.
    void element(std::string_view name, std::string_view text, const Attributes& attributes = {});
    void empty(std::string_view name, const Attributes& attributes);

    // The document, every element still open closed.
    std::string finish();

  private:
    void openTag(std::string_view name, const Attributes& attributes);

    std::string out_;
    std::vector<std::string> open_;
};

}  // namespace notar2::reports
