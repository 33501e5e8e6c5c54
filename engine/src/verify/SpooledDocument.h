// A document that a validation reads twice (for the status string and for the report): a
// pipe or a device gives its bytes once only, so they are kept in a private temporary file
// for as long as the request runs.
#pragma once

#include <string>

namespace notar2 {

class SpooledDocument {
  public:
    // A local name that is no regular file is copied; any other name is read as it is.
    // Throws std::runtime_error when the copy cannot be made.
    explicit SpooledDocument(const std::string& fileName);
    ~SpooledDocument();
    SpooledDocument(const SpooledDocument&) = delete;
    SpooledDocument& operator=(const SpooledDocument&) = delete;

    const std::string& name() const { return name_; }

  private:
    std::string name_;
    std::string copy_;  // the temporary file, removed at the end; empty when none
};

}  // namespace notar2
