// The validation options a Prop carries through IProp6, as the fields of NOTAR_OPTIONS that
// validateWithOptions reads.
#pragma once

#include <string>

#include "Notar2.h"
#include "Notar2COM.h"

namespace notar2::automation {

class ValidationOptions {
  public:
    // Asks `prop` for IProp6 and reads ReportFormat, ValidationTime and PolicyFile through it;
    // a Prop without it (one made elsewhere) carries the defaults.
    static ValidationOptions read(IProp& prop);
    // Every option at its default: what a signature or a verification sends.
    static ValidationOptions none() { return ValidationOptions(); }

    // Sets the three fields of `record`, null for an empty value (the engine's default).  The
    // strings stay this object's: it must outlive the engine call.
    void applyTo(NOTAR_OPTIONS& record) const;

  private:
    ValidationOptions() = default;

    std::string reportFormat_;
    std::string validationTime_;
    std::string policyFile_;
};

}  // namespace notar2::automation
