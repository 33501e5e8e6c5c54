/*
 * Describes the server's interfaces and classes in constant tables. They build on each other:
 * parameter lists go into member tables, those into the interface list, and that with the class
 * list into kTypeLibrary. A member's entry joins its name and DISPID to an invoker made from the
 * C++ method. Position in a table counts as well as the DISPID, so new members belong at the end,
 * in a new interface.
 */
#include "TypeLibrary.h"

#include "Notar2COM.h"
#include "notar2/com/TypeLibInvoker.h"

namespace notar2::automation {
namespace {

using com::CoClassDescription;
using com::InterfaceDescription;
using com::invoker;
using com::MemberDescription;
using com::MemberKind;
using com::ParamDescription;
using com::ParamFlow;

// A property's get hands out pVal; its put takes one unnamed value.
constexpr ParamDescription kBstrGet[] = {{"pVal", VT_BSTR, ParamFlow::OutRetval}};
constexpr ParamDescription kBstrPut[] = {{nullptr, VT_BSTR}};
// The tag has to agree with the C++ parameter: VT_I2 goes with the int16_t of sigType and error,
// VT_I4 with the int32_t of bShowDlg and bCheckCRL.
constexpr ParamDescription kI2Get[] = {{"pVal", VT_I2, ParamFlow::OutRetval}};
constexpr ParamDescription kI2Put[] = {{nullptr, VT_I2}};
constexpr ParamDescription kI4Get[] = {{"pVal", VT_I4, ParamFlow::OutRetval}};
constexpr ParamDescription kI4Put[] = {{nullptr, VT_I4}};

// Shared by Sign, Verify and Validate. The request is typed as the base IProp, so a caller's own
// implementation fits; later options are found by asking it for a newer interface, as
// ValidationOptions::read does.
constexpr ParamDescription kRequestParams[] = {
    {"pProp", VT_DISPATCH, ParamFlow::In, &IID_IProp},
    {"ppNotarResult", VT_DISPATCH, ParamFlow::OutRetval},
};
constexpr ParamDescription kCreatePropParams[] = {
    {"ppNotarProp", VT_DISPATCH, ParamFlow::OutRetval},
};

// DISPIDs 1 to 4 are the same in kNotar2Members, so a number learnt from one interface means the
// same member in the other. Version has a get and no put.
constexpr MemberDescription kNotarMembers[] = {
    {"Sign", 1, MemberKind::Method, "method Sign", kRequestParams, VT_DISPATCH,
     invoker<&INotar::Sign>},
    {"CreatePropObject", 2, MemberKind::Method, "method CreatePropObject", kCreatePropParams,
     VT_DISPATCH, invoker<&INotar::CreatePropObject>},
    {"Verify", 3, MemberKind::Method, "method Verify", kRequestParams, VT_DISPATCH,
     invoker<&INotar::Verify>},
    {"Version", 4, MemberKind::PropertyGet, "property Version", kBstrGet, VT_BSTR,
     invoker<&INotar::get_Version>},
};

// INotar's members in their places, then Validate.
constexpr MemberDescription kNotar2Members[] = {
    {"Sign", 1, MemberKind::Method, "method Sign", kRequestParams, VT_DISPATCH,
     invoker<&INotar::Sign>},
    {"CreatePropObject", 2, MemberKind::Method, "method CreatePropObject", kCreatePropParams,
     VT_DISPATCH, invoker<&INotar::CreatePropObject>},
    {"Verify", 3, MemberKind::Method, "method Verify", kRequestParams, VT_DISPATCH,
     invoker<&INotar::Verify>},
    {"Version", 4, MemberKind::PropertyGet, "property Version", kBstrGet, VT_BSTR,
     invoker<&INotar::get_Version>},
    {"Validate", 5, MemberKind::Method, "method Validate", kRequestParams, VT_DISPATCH,
     invoker<&INotar2::Validate>},
};

// Makes two entries with one DISPID, told apart by their MemberKind. NOTAR2_PROPERTY(IProp,
// sigType, 3, I2, VT_I2) gives a get with kI2Get, VT_I2 and IProp::get_sigType, then a put with
// kI2Put, VT_EMPTY and IProp::put_sigType. The name is pasted into both method names, so it must
// be spelt as in the interface.
#define NOTAR2_PROPERTY(Interface, name, id, kind, vt)                                 \
    {#name,        id, MemberKind::PropertyGet,        "property " #name,              \
     k##kind##Get, vt, invoker<&Interface::get_##name>},                               \
    {                                                                                  \
#name, id, MemberKind::PropertyPut, "property " #name, k##kind##Put, VT_EMPTY, \
            invoker < &Interface::put_##name>                                          \
    }

// IProp's members, which IProp2 repeats in the same places with the same DISPIDs.
#define NOTAR2_PROP_MEMBERS                                     \
    NOTAR2_PROPERTY(IProp, cFileNames, 1, Bstr, VT_BSTR),       \
        NOTAR2_PROPERTY(IProp, xmlNodePaths, 2, Bstr, VT_BSTR), \
        NOTAR2_PROPERTY(IProp, sigType, 3, I2, VT_I2),          \
        NOTAR2_PROPERTY(IProp, bShowDlg, 4, I4, VT_I4),         \
        NOTAR2_PROPERTY(IProp, bCheckCRL, 5, I4, VT_I4),        \
        NOTAR2_PROPERTY(IProp, cURIId, 6, Bstr, VT_BSTR),       \
        NOTAR2_PROPERTY(IProp, cSigId, 7, Bstr, VT_BSTR),       \
        NOTAR2_PROPERTY(IProp, hmacPassword, 8, Bstr, VT_BSTR)

// Eight properties make 16 entries, a get and a put for each.
constexpr MemberDescription kPropMembers[] = {NOTAR2_PROP_MEMBERS};

// Each interface repeats its base's members in the same places with the same DISPIDs, then
// adds its own.
#define NOTAR2_PROP2_MEMBERS \
    NOTAR2_PROP_MEMBERS, NOTAR2_PROPERTY(IProp2, DigestAlgorithm, 9, Bstr, VT_BSTR)
// The XAdES options.
#define NOTAR2_PROP3_MEMBERS                                                   \
    NOTAR2_PROP2_MEMBERS, NOTAR2_PROPERTY(IProp3, Profile, 10, Bstr, VT_BSTR), \
        NOTAR2_PROPERTY(IProp3, TimestampUrl, 11, Bstr, VT_BSTR)
// Cancel.
#define NOTAR2_PROP4_MEMBERS                                                                      \
    NOTAR2_PROP3_MEMBERS, {                                                                       \
        "Cancel", 12, MemberKind::Method, "method Cancel", {}, VT_EMPTY, invoker<&IProp4::Cancel> \
    }
// The signature scheme.
#define NOTAR2_PROP5_MEMBERS \
    NOTAR2_PROP4_MEMBERS, NOTAR2_PROPERTY(IProp5, SignatureScheme, 13, Bstr, VT_BSTR)

// The lists are macros because one array cannot be spliced into the initialiser of another. The
// tables grow from 16 entries to 18, 22, 23 and 25; Cancel adds just one, so position cannot be
// worked out from the DISPID alone.
constexpr MemberDescription kProp2Members[] = {NOTAR2_PROP2_MEMBERS};
constexpr MemberDescription kProp3Members[] = {NOTAR2_PROP3_MEMBERS};
constexpr MemberDescription kProp4Members[] = {NOTAR2_PROP4_MEMBERS};
constexpr MemberDescription kProp5Members[] = {NOTAR2_PROP5_MEMBERS};
// The validation options.
constexpr MemberDescription kProp6Members[] = {
    NOTAR2_PROP5_MEMBERS,
    NOTAR2_PROPERTY(IProp6, ReportFormat, 14, Bstr, VT_BSTR),
    NOTAR2_PROPERTY(IProp6, ValidationTime, 15, Bstr, VT_BSTR),
    NOTAR2_PROPERTY(IProp6, PolicyFile, 16, Bstr, VT_BSTR),
};

#undef NOTAR2_PROP5_MEMBERS
#undef NOTAR2_PROP4_MEMBERS
#undef NOTAR2_PROP3_MEMBERS
#undef NOTAR2_PROP2_MEMBERS
#undef NOTAR2_PROP_MEMBERS

// DISPIDs count within an interface, so they start at 1 again.
constexpr MemberDescription kResultMembers[] = {
    NOTAR2_PROPERTY(IResult, xml, 1, Bstr, VT_BSTR),
    NOTAR2_PROPERTY(IResult, status, 2, Bstr, VT_BSTR),
    NOTAR2_PROPERTY(IResult, error, 3, I2, VT_I2),
};

#undef NOTAR2_PROPERTY

// Older interfaces keep full entries of their own beside the newer ones that repeat their members.
constexpr InterfaceDescription kInterfaces[] = {
    {"INotar", IID_INotar, true, "INotar Interface", kNotarMembers},
    {"INotar2", IID_INotar2, true, "INotar2 Interface", kNotar2Members},
    {"IProp", IID_IProp, true, "IProp Interface", kPropMembers},
    {"IProp2", IID_IProp2, true, "IProp2 Interface", kProp2Members},
    {"IProp3", IID_IProp3, true, "IProp3 Interface", kProp3Members},
    {"IProp4", IID_IProp4, true, "IProp4 Interface", kProp4Members},
    {"IProp5", IID_IProp5, true, "IProp5 Interface", kProp5Members},
    {"IProp6", IID_IProp6, true, "IProp6 Interface", kProp6Members},
    {"IResult", IID_IResult, true, "IResult Interface", kResultMembers},
};

// Notar and Prop name their newest interface, which holds the earlier members too; a later
// interface has to be entered here as well.
constexpr CoClassDescription kClasses[] = {
    {"Notar", CLSID_Notar, "Notar Class", IID_INotar2},
    {"Prop", CLSID_Prop, "Prop Class", IID_IProp6},
    {"Result", CLSID_Result, "Result Class", IID_IResult},
};

}  // namespace

// The extern declaration in the header lets Resources.cpp take the address of this const object.
// The 1.0 in the text has to follow the two version constants.
const com::TypeLibDescription kTypeLibrary = {
    "NOTAR2COMLib",    LIBID_NOTAR2COMLib,           kTypeLibraryMajor,
    kTypeLibraryMinor, "Notar2COM 1.0 Type Library", kInterfaces,
    kClasses};

}  // namespace notar2::automation
