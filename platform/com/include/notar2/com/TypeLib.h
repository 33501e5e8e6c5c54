// The type library a server compiles in: plain constant tables naming its interfaces, their
// members in vtable order, and for each member the thunk that calls it with converted
// arguments.  Descriptions are meant to be constexpr and to outlive every object using them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "notar2/com/Guid.h"
#include "notar2/com/Types.h"
#include "notar2/com/Unknown.h"
#include "notar2/com/Variant.h"

namespace notar2::com {

// A read-only view of a constant array, so descriptions can nest without allocating.
template <typename T>
class Table {
  public:
    constexpr Table() noexcept = default;
    template <std::size_t N>
    constexpr Table(const T (&items)[N]) noexcept : items_(items), size_(N) {}
    constexpr Table(const T* items, std::size_t size) noexcept
        : items_(items), size_(items != nullptr ? size : 0) {}

    constexpr const T* begin() const noexcept { return items_; }
    constexpr const T* end() const noexcept { return items_ + size_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr const T& operator[](std::size_t index) const noexcept { return items_[index]; }

  private:
    const T* items_ = nullptr;
    std::size_t size_ = 0;
};

// The values match the DISPATCH_* flags, so a kind can be tested against an Invoke's flags.
enum class MemberKind : WORD {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
};

enum class ParamFlow : uint8_t { In, OutRetval };

struct ParamDescription {
    const char* name;  // null for an unnamed parameter, which named arguments cannot reach
    VARTYPE type;
    ParamFlow flow = ParamFlow::In;
    // For a VT_DISPATCH in-parameter typed as a dual interface: the argument is asked for
    // this interface before the call, and one that lacks it is a type mismatch.
    const IID* iid = nullptr;
};

// Calls one member of `object` (the interface pointer) with `count` in-arguments already
// converted to the declared kinds, in declaration order, and stores the retval in `result`,
// whose kind the caller has set beforehand.  TypeLibInvoker.h writes these from member
// pointers.
using MemberInvoker = HRESULT (*)(void* object, VARIANT* args, unsigned int count, VARIANT* result);

struct MemberDescription {
    const char* name;
    DISPID id;
    MemberKind kind;
    const char* help;
    Table<ParamDescription> params;
    VARTYPE returns;  // the retval's kind; VT_EMPTY when there is none
    MemberInvoker invoke;
};

struct InterfaceDescription {
    const char* name;
    IID iid;
    bool dual;
    const char* help;
    Table<MemberDescription> members;  // in vtable order, after IDispatch's methods
};

// A creatable class and the interface a script gets from it.
struct CoClassDescription {
    const char* name;
    CLSID clsid;
    const char* help;
    IID defaultInterface;
};

struct TypeLibDescription {
    const char* name;
    GUID libid;
    WORD major;
    WORD minor;
    const char* help;
    Table<InterfaceDescription> interfaces;
    Table<CoClassDescription> classes = {};
};

// The vtable slot of members[0]: IUnknown's three and IDispatch's four come first.
inline constexpr unsigned int kFirstMemberSlot = 7;

// The in-parameters a call passes, that is all but the retval.
std::size_t inParamCount(const MemberDescription& member) noexcept;

// The interface with `iid`, or null.
const InterfaceDescription* findInterface(const TypeLibDescription& library, REFIID iid) noexcept;

// Checks what TypeInfo relies on: ASCII identifiers for names (a parameter may be unnamed),
// a DISPID shared only by the
// get and put of one property, parameter kinds the invokers handle, one in-parameter for a
// put, a single retval for a get, at most one retval and it last, an invoker for every member;
// and for a library, classes with their own CLSIDs whose default interface it describes.
// E_INVALIDARG when something is wrong, with `problem` (if given) saying what.
HRESULT validate(const InterfaceDescription& iface, std::string* problem = nullptr);
HRESULT validate(const TypeLibDescription& library, std::string* problem = nullptr);

}  // namespace notar2::com
