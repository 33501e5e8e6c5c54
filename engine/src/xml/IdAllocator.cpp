#include "xml/IdAllocator.h"

namespace notar2 {

IdAllocator::IdAllocator(const char* idList) {
    if (idList == nullptr || *idList == '\0') {
        list_ = "data";
    } else {
        list_ = idList;
        if (list_.back() != ';') {
            list_ += ';';
        }
    }
    base_ = list_;
}

std::string IdAllocator::next(const IdClaims& document) {
    // The default list "data" is a base name, never a value of its own.
    const auto separator = list_.find(';');
    if (!list_.empty() && list_ != "data" && separator != std::string::npos && separator > 0) {
        base_ = list_.substr(0, separator);
        list_.erase(0, separator + 1);
        return base_;
    }
    std::string id = base_ + std::to_string(counter_++);
    while (document.holds(id)) {
        id = base_ + std::to_string(counter_++);
    }
    return id;
}

}  // namespace notar2
