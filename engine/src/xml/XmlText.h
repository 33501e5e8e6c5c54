// Conversions between UTF-8 and the XML libraries' UTF-16 strings.
#pragma once

#include <xercesc/util/XMLString.hpp>

#include <string>
#include <string_view>

namespace notar2 {

// A UTF-16 copy of UTF-8 text, alive as long as the object.
class XmlText {
  public:
    explicit XmlText(std::string_view utf8);
    const XMLCh* get() const { return text_.c_str(); }
    operator const XMLCh*() const { return get(); }

  private:
    std::u16string text_;
};

std::string toUtf8(const XMLCh* text);

}  // namespace notar2
