/*
 * Gives each signature level its display name as a string literal, which callers need not free or
 * copy.
 */
#include "validation/SignatureFacts.h"

namespace notar2::validation {

const char* nameOf(SignatureLevel level) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a level added without a name. A value outside the enumerators falls through to the return at
    // the end.
    switch (level) {
        case SignatureLevel::XmlDsig:
            return "XMLDSig";
        case SignatureLevel::XadesBB:
            return "XAdES-B-B";
        case SignatureLevel::XadesBT:
            return "XAdES-B-T";
        case SignatureLevel::XadesBLT:
            return "XAdES-B-LT";
        case SignatureLevel::XadesBLTA:
            return "XAdES-B-LTA";
        case SignatureLevel::XadesBes:
            return "XAdES-BES";
        case SignatureLevel::XadesEpes:
            return "XAdES-EPES";
        case SignatureLevel::XadesT:
            return "XAdES-T";
        case SignatureLevel::XadesC:
            return "XAdES-C";
        case SignatureLevel::XadesX:
            return "XAdES-X";
        case SignatureLevel::XadesXL:
            return "XAdES-XL";
        case SignatureLevel::XadesA:
            return "XAdES-A";
    }
    return "XMLDSig";
}

}  // namespace notar2::validation
