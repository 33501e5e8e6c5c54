// The data the server carries: its type library, the registry script of each class, its
// name and its version block.
#include "Resources.h"

#include "TypeLibrary.h"

namespace notar2::automation {
namespace {

using com::Resource;
using com::VersionInfo;
using com::VersionString;

// The ProgID pair, and the class key replaced as a whole on every registration.  CLSID itself
// is shared with every other server and never removed.
#define NOTAR2_CLASS_SCRIPT(NAME, CLSID)                                   \
    "HKCR\n"                                                               \
    "{\n"                                                                  \
    "    Notar2COM." NAME ".1 = s '" NAME                                  \
    " Class'\n"                                                            \
    "    {\n"                                                              \
    "        CLSID = s '" CLSID                                            \
    "'\n"                                                                  \
    "    }\n"                                                              \
    "    Notar2COM." NAME " = s '" NAME                                    \
    " Class'\n"                                                            \
    "    {\n"                                                              \
    "        CLSID = s '" CLSID                                            \
    "'\n"                                                                  \
    "        CurVer = s 'Notar2COM." NAME                                  \
    ".1'\n"                                                                \
    "    }\n"                                                              \
    "    NoRemove CLSID\n"                                                 \
    "    {\n"                                                              \
    "        ForceRemove " CLSID " = s '" NAME                             \
    " Class'\n"                                                            \
    "        {\n"                                                          \
    "            ProgID = s 'Notar2COM." NAME                              \
    ".1'\n"                                                                \
    "            VersionIndependentProgID = s 'Notar2COM." NAME            \
    "'\n"                                                                  \
    "            ForceRemove 'Programmable'\n"                             \
    "            InprocServer32 = s '%MODULE%'\n"                          \
    "            {\n"                                                      \
    "                val ThreadingModel = s 'Apartment'\n"                 \
    "            }\n"                                                      \
    "            'TypeLib' = s '{269385D6-5E42-41C8-98FB-44B449C09C81}'\n" \
    "        }\n"                                                          \
    "    }\n"                                                              \
    "}\n"

// The macro joins string literals into one script, so both arguments have to be literals. "Notar"
// gives the ProgID Notar2COM.Notar.1 and the version-independent Notar2COM.Notar, whose CurVer
// leads back to the first. The class id is plain text here, and the compiler cannot compare it
// with the CLSID_Notar that TypeLibrary.cpp lists: change both together.
constexpr char kNotarScript[] =
    NOTAR2_CLASS_SCRIPT("Notar", "{4CCF33D4-55FF-45DD-9533-26229C51908B}");
// The TypeLib id is fixed inside the macro, so the three scripts name the same library.
constexpr char kPropScript[] =
    NOTAR2_CLASS_SCRIPT("Prop", "{DD7BB293-B482-4FA0-BE77-6E510B6E0109}");
// A further class needs its own script here, an entry in kResources and its id in
// kRegistryScripts.
constexpr char kResultScript[] =
    NOTAR2_CLASS_SCRIPT("Result", "{9217EECC-1031-4D4F-8F40-1A7326D716FE}");

#undef NOTAR2_CLASS_SCRIPT

// An array and not a pointer, because the table below takes its length with sizeof: 10 bytes with
// the terminating null, 9 without.
constexpr char kProjectName[] = "Notar2COM";

// FileVersion and ProductVersion repeat as text the numbers in kVersion, so a new version has to
// be written in both places.
constexpr VersionString kVersionStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "Notar2COM Module"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Notar2COM"},
    {"OriginalFilename", "Notar2COM.DLL"},
    {"ProductName", "Notar2COM Module"},
    {"ProductVersion", "1, 0, 0, 1"},
    {"OLESelfRegister", ""},
};

constexpr VersionInfo kVersion = {{1, 0, 0, 1}, {1, 0, 0, 1}, 0x0409, 0x04b0, kVersionStrings};

}  // namespace

// The header declares this array extern with six elements, which gives the const table external
// linkage and makes a changed count an error until both agree. Ids 102 to 104 are the ones
// kRegistryScripts lists. Text entries leave out the terminating null with sizeof - 1; a script
// turned into a pointer would get the size of the pointer instead. The type library and version
// entries point at structures in memory, and only the address of kTypeLibrary is taken, so the
// order in which the two source files are initialised does not matter.
const Resource kResources[] = {
    {com::RT_TYPELIB, 1, &kTypeLibrary, sizeof kTypeLibrary},
    {com::RT_REGISTRY, 102, kNotarScript, sizeof kNotarScript - 1},
    {com::RT_REGISTRY, 103, kPropScript, sizeof kPropScript - 1},
    {com::RT_REGISTRY, 104, kResultScript, sizeof kResultScript - 1},
    {com::RT_STRING, 100, kProjectName, sizeof kProjectName - 1},
    {com::RT_VERSION, 1, &kVersion, sizeof kVersion},
};

}  // namespace notar2::automation

// Stands outside the namespace, hence the full name of the table.
NOTAR2_RESOURCE_TABLE(notar2::automation::kResources)
