// What one step of a validation concluded: an indication, its sub-indication and the
// messages that explain it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "validation/Indications.h"

namespace notar2::validation {

struct Conclusion {
    Indication indication = Indication::TotalPassed;
    SubIndication subIndication = SubIndication::None;
    std::vector<std::string> errors;    // why the indication is not TOTAL-PASSED
    std::vector<std::string> warnings;  // what a reader should know, though it passed
    std::vector<std::string> infos;

    bool passed() const { return indication == Indication::TotalPassed; }

    // Records a finding.  The verdict kept is the first of the gravest: a failure outranks
    // an indeterminate result, which outranks a pass, so that a forged signature never reads
    // as merely undecided because its certificate was also unknown.
    void add(Indication found, SubIndication sub, std::string message) {
        if (outranks(found, indication)) {
            indication = found;
            subIndication = sub;
        }
        errors.push_back(std::move(message));
    }
    void fail(SubIndication sub, std::string message) {
        add(Indication::TotalFailed, sub, std::move(message));
    }
    void undecided(SubIndication sub, std::string message) {
        add(Indication::Indeterminate, sub, std::move(message));
    }
    void warn(std::string message) { warnings.push_back(std::move(message)); }
    void inform(std::string message) { infos.push_back(std::move(message)); }

    // Takes in another step's conclusion, its messages included.
    void combine(const Conclusion& other) {
        if (outranks(other.indication, indication)) {
            indication = other.indication;
            subIndication = other.subIndication;
        }
        errors.insert(errors.end(), other.errors.begin(), other.errors.end());
        warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
        infos.insert(infos.end(), other.infos.begin(), other.infos.end());
    }

    static bool outranks(Indication a, Indication b) { return gravity(a) > gravity(b); }

  private:
    static int gravity(Indication indication) {
        switch (indication) {
            case Indication::TotalFailed:
                return 2;
            case Indication::Indeterminate:
                return 1;
            case Indication::TotalPassed:
                break;
        }
        return 0;
    }
};

}  // namespace notar2::validation
