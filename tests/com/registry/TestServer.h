// What the test server registers, shared by the server and the tests that load it.
#pragma once

#include "notar2/com/Guid.h"

namespace notar2::com::test {

inline constexpr CLSID kTestObjectClsid = {
    0x5A1C0F3E, 0x8B2D, 0x4E6A, {0x9C, 0x7F, 0x1D, 0x3B, 0x5E, 0x7A, 0x9C, 0x01}};
inline constexpr const char* kTestObjectClsidText = "{5A1C0F3E-8B2D-4E6A-9C7F-1D3B5E7A9C01}";

// The version-independent ProgID has no CLSID of its own, so finding the class through it
// proves CurVer is followed.
inline constexpr const char* kTestServerScript = R"(
HKCR
{
    Notar2Test.Object.1 = s 'Notar2 Test Object'
    {
        CLSID = s '{5A1C0F3E-8B2D-4E6A-9C7F-1D3B5E7A9C01}'
    }
    Notar2Test.Object = s 'Notar2 Test Object'
    {
        CurVer = s 'Notar2Test.Object.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5A1C0F3E-8B2D-4E6A-9C7F-1D3B5E7A9C01} = s 'Notar2 Test Object'
        {
            ProgID = s 'Notar2Test.Object.1'
            VersionIndependentProgID = s 'Notar2Test.Object'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

}  // namespace notar2::com::test
