"""The automation runtime (libnotar2comrt.so) as ctypes declarations: its C functions, the
records IDispatch takes, and calls through an object's function table.

Strings of the runtime are UTF-16 (OLECHAR is two bytes), so they travel as c_uint16 buffers:
ctypes' c_wchar is four bytes on Linux.
"""

import ctypes
import threading

from . import _library

HRESULT = ctypes.c_int32

S_OK = 0
S_FALSE = 1

CLSCTX_INPROC_SERVER = 0x1

DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
DISPID_PROPERTYPUT = -3

VT_EMPTY = 0
VT_NULL = 1
VT_I2 = 2
VT_I4 = 3
VT_BSTR = 8
VT_DISPATCH = 9
VT_ERROR = 10
VT_BOOL = 11
VT_UNKNOWN = 13
VT_I1 = 16
VT_UI1 = 17
VT_UI2 = 18
VT_UI4 = 19
VT_INT = 22
VT_UINT = 23
VT_BYREF = 0x4000

VARIANT_TRUE = -1
VARIANT_FALSE = 0


class GUID(ctypes.Structure):
    _fields_ = [
        ("Data1", ctypes.c_uint32),
        ("Data2", ctypes.c_uint16),
        ("Data3", ctypes.c_uint16),
        ("Data4", ctypes.c_uint8 * 8),
    ]

    def __str__(self):
        tail = bytes(self.Data4).hex().upper()
        return f"{{{self.Data1:08X}-{self.Data2:04X}-{self.Data3:04X}-{tail[:4]}-{tail[4:]}}}"


def _guid(data1, data2, data3, data4):
    return GUID(data1, data2, data3, (ctypes.c_uint8 * 8)(*data4))


IID_NULL = GUID()
IID_IDispatch = _guid(0x00020400, 0, 0, (0xC0, 0, 0, 0, 0, 0, 0, 0x46))


class _VariantValue(ctypes.Union):
    _fields_ = [
        ("lVal", ctypes.c_int32),
        ("bVal", ctypes.c_uint8),
        ("cVal", ctypes.c_int8),
        ("iVal", ctypes.c_int16),
        ("uiVal", ctypes.c_uint16),
        ("ulVal", ctypes.c_uint32),
        ("boolVal", ctypes.c_int16),
        ("scode", ctypes.c_int32),
        ("bstrVal", ctypes.c_void_p),
        ("pdispVal", ctypes.c_void_p),
        ("punkVal", ctypes.c_void_p),
        ("byref", ctypes.c_void_p),
        ("brecVal", ctypes.c_void_p * 2),
    ]


class VARIANT(ctypes.Structure):
    _anonymous_ = ("value",)
    _fields_ = [
        ("vt", ctypes.c_uint16),
        ("wReserved1", ctypes.c_uint16),
        ("wReserved2", ctypes.c_uint16),
        ("wReserved3", ctypes.c_uint16),
        ("value", _VariantValue),
    ]


assert ctypes.sizeof(VARIANT) == 24, "the runtime's VARIANT is 24 bytes"


class DISPPARAMS(ctypes.Structure):
    _fields_ = [
        ("rgvarg", ctypes.POINTER(VARIANT)),
        ("rgdispidNamedArgs", ctypes.POINTER(ctypes.c_int32)),
        ("cArgs", ctypes.c_uint),
        ("cNamedArgs", ctypes.c_uint),
    ]


class EXCEPINFO(ctypes.Structure):
    _fields_ = [
        ("wCode", ctypes.c_uint16),
        ("wReserved", ctypes.c_uint16),
        ("bstrSource", ctypes.c_void_p),
        ("bstrDescription", ctypes.c_void_p),
        ("bstrHelpFile", ctypes.c_void_p),
        ("dwHelpContext", ctypes.c_uint32),
        ("pvReserved", ctypes.c_void_p),
        ("pfnDeferredFillIn", ctypes.c_void_p),
        ("scode", ctypes.c_int32),
    ]


_PGUID = ctypes.POINTER(GUID)
_PVARIANT = ctypes.POINTER(VARIANT)

# The runtime's C functions: name, result type, argument types.
_FUNCTIONS = (
    ("CoInitialize", HRESULT, [ctypes.c_void_p]),
    ("CoUninitialize", None, []),
    ("CLSIDFromProgID", HRESULT, [ctypes.c_void_p, _PGUID]),
    (
        "CoCreateInstance",
        HRESULT,
        [_PGUID, ctypes.c_void_p, ctypes.c_uint32, _PGUID, ctypes.POINTER(ctypes.c_void_p)],
    ),
    ("CoFreeUnusedLibraries", None, []),
    ("SysAllocString", ctypes.c_void_p, [ctypes.c_void_p]),
    ("SysAllocStringLen", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_uint]),
    ("SysFreeString", None, [ctypes.c_void_p]),
    ("SysStringLen", ctypes.c_uint, [ctypes.c_void_p]),
    ("VariantInit", None, [_PVARIANT]),
    ("VariantClear", HRESULT, [_PVARIANT]),
    ("VariantChangeType", HRESULT, [_PVARIANT, _PVARIANT, ctypes.c_uint16, ctypes.c_uint16]),
)

# The function table of IUnknown and IDispatch: slot, result type, argument types after `this`.
_SLOTS = {
    "QueryInterface": (0, HRESULT, [_PGUID, ctypes.POINTER(ctypes.c_void_p)]),
    "AddRef": (1, ctypes.c_uint32, []),
    "Release": (2, ctypes.c_uint32, []),
    "GetTypeInfoCount": (3, HRESULT, [ctypes.POINTER(ctypes.c_uint)]),
    "GetTypeInfo": (4, HRESULT, [ctypes.c_uint, ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]),
    "GetIDsOfNames": (
        5,
        HRESULT,
        [
            _PGUID,
            ctypes.POINTER(ctypes.c_void_p),
            ctypes.c_uint,
            ctypes.c_uint32,
            ctypes.POINTER(ctypes.c_int32),
        ],
    ),
    "Invoke": (
        6,
        HRESULT,
        [
            ctypes.c_int32,
            _PGUID,
            ctypes.c_uint32,
            ctypes.c_uint16,
            ctypes.POINTER(DISPPARAMS),
            _PVARIANT,
            ctypes.POINTER(EXCEPINFO),
            ctypes.POINTER(ctypes.c_uint),
        ],
    ),
}

_PROTOTYPES = {
    name: (slot, ctypes.CFUNCTYPE(result, ctypes.c_void_p, *arguments))
    for name, (slot, result, arguments) in _SLOTS.items()
}


class Runtime:
    """The loaded runtime's functions, as attributes named like the C functions."""

    def __init__(self, library, path):
        self.path = path
        self._library = library
        for name, result, arguments in _FUNCTIONS:
            function = library[name]
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)


_runtime = None
_runtime_lock = threading.Lock()


def runtime():
    """The runtime, loaded on first use; OSError naming where it looked when it cannot be."""
    global _runtime
    with _runtime_lock:
        if _runtime is None:
            library, path = _library.load_first(
                _library.runtime_candidates(), [name for name, _, _ in _FUNCTIONS]
            )
            _runtime = Runtime(library, path)
        return _runtime


def call(pointer, name, *arguments):
    """Calls member `name` of the interface at `pointer` through its function table."""
    slot, prototype = _PROTOTYPES[name]
    table = ctypes.cast(pointer, ctypes.POINTER(ctypes.c_void_p))[0]
    function = ctypes.cast(table, ctypes.POINTER(ctypes.c_void_p))[slot]
    return prototype(function)(pointer, *arguments)


def olestr(text):
    """A NUL-terminated UTF-16 copy of `text`, and its length in 16-bit units."""
    data = text.encode("utf-16-le", "surrogatepass")
    units = len(data) // 2
    return (ctypes.c_uint16 * (units + 1)).from_buffer_copy(data + b"\0\0"), units


def bstr_text(bstr):
    """The text of a BSTR; a null BSTR is the empty string."""
    if not bstr:
        return ""
    units = runtime().SysStringLen(bstr)
    return ctypes.string_at(bstr, 2 * units).decode("utf-16-le", "surrogatepass")
