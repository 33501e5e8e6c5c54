// The xs:ID values of a report: one per object, made from the object's own name where that
// name is a valid NCName, and never the same for two objects.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace notar2::reports {

class XmlIds {
  public:
    // The ID of the object known by `key`; made, when first asked, from `name` (characters
    // an ID cannot hold replaced, `prefix` put before a name that cannot start one).
    const std::string& idFor(const std::string& key, std::string_view name,
                             std::string_view prefix);
    // The ID given to `key` before; empty when none was.
    std::string find(const std::string& key) const;

  private:
    std::map<std::string, std::string> byKey_;
    std::set<std::string> taken_;
};

}  // namespace notar2::reports
