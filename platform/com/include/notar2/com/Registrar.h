// Runs the registry scripts servers describe their classes with:
//
//     HKCR
//     {
//         NoRemove CLSID
//         {
//             ForceRemove {...} = s 'Class name'
//             {
//                 InprocServer32 = s '%MODULE%'
//                 {
//                     val ThreadingModel = s 'Apartment'
//                 }
//             }
//         }
//     }
//
// Registering merges the keys into the registry; a ForceRemove key is cleared first.
// Removing deletes every key with its subtree, except NoRemove keys, whose subkeys are
// processed instead.  The whole script is read before anything changes, so a malformed one
// (E_FAIL) leaves the registry as it was.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "notar2/com/Types.h"

namespace notar2::com {

// "%NAME%" in names and strings becomes the mapped text; "%%" is a single "%".
using RegistrarReplacements = std::map<std::string, std::string>;

HRESULT RegistrarRegister(std::string_view script, const RegistrarReplacements& replacements);
HRESULT RegistrarUnregister(std::string_view script, const RegistrarReplacements& replacements);

}  // namespace notar2::com
