// The Id values given to the selected elements: taken from the request's list in order, then
// generated from the last value taken with a counter ("a;b" and four selections give a, b, b1
// and b2); without a list "data1", "data2" and so on.  A generated value that the document
// holds already is passed over (a document signed before holds "data1").
#pragma once

#include <string>

#include "xml/IdAttributes.h"

namespace notar2 {

class IdAllocator {
  public:
    explicit IdAllocator(const char* idList);
    // The next value; generated values that `document` holds are passed over.
    std::string next(const IdClaims& document);

  private:
    std::string list_;
    std::string base_;
    int counter_ = 1;
};

}  // namespace notar2
