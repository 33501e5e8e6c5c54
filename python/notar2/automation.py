"""Late-bound use of the automation objects, as scripts use them.

    from notar2.automation import Dispatch
    notar = Dispatch("Notar2COM.Notar")
    prop = notar.CreatePropObject()
    prop.cFileNames = "/path/file.txt"     # first: it clears the other texts
    prop.sigType = 2
    prop.hmacPassword = "secret"
    res = notar.Sign(prop)
    res.error, res.status, res.xml

The server must be registered in the class registry first (``notar2-regsvr``).  Member names
are looked up by the object, in any letter case.  ``obj.name`` reads a property;
``obj.name(...)`` calls a method, with or without arguments (``obj.Method`` without the
parentheses is the callable itself: Python cannot tell the two apart when the attribute is
read).  ``obj.name = value`` puts a property.

Values cross as: str <-> BSTR, bool -> VT_BOOL, int -> VT_I4, Dispatch -> VT_DISPATCH,
None -> VT_EMPTY; VT_I2/VT_I4 -> int, VT_BOOL -> bool, VT_DISPATCH -> Dispatch.

Each Dispatch holds one reference to its object and gives it back when closed (``close()``,
``with``, or when collected).  Using a closed object raises AutomationError (E_POINTER).
Every failure raises AutomationError with the call's HRESULT.
"""

import ctypes
import threading

from . import _comrt
from ._comrt import S_FALSE

_HRESULTS = {
    0x00000001: ("S_FALSE", "the call returned no result"),
    0x80004001: ("E_NOTIMPL", "not implemented"),
    0x80004002: ("E_NOINTERFACE", "the object does not offer that interface"),
    0x80004003: ("E_POINTER", "no object (a null or closed object)"),
    0x80004005: ("E_FAIL", "unspecified failure"),
    0x8000FFFF: ("E_UNEXPECTED", "unexpected failure"),
    0x8007000E: ("E_OUTOFMEMORY", "out of memory"),
    0x80070057: ("E_INVALIDARG", "an argument is not valid"),
    0x80070005: ("E_ACCESSDENIED", "access denied"),
    0x80040110: ("CLASS_E_NOAGGREGATION", "the class cannot be aggregated"),
    0x80040111: ("CLASS_E_CLASSNOTAVAILABLE", "the class's server or its export is missing"),
    0x80040154: ("REGDB_E_CLASSNOTREG", "the class is not registered"),
    0x800401F0: ("CO_E_NOTINITIALIZED", "the runtime was not initialised on this thread"),
    0x800401F3: ("CO_E_CLASSSTRING", "the ProgID is not registered"),
    0x80020001: ("DISP_E_UNKNOWNINTERFACE", "unknown interface"),
    0x80020003: ("DISP_E_MEMBERNOTFOUND", "the member cannot be used that way"),
    0x80020004: ("DISP_E_PARAMNOTFOUND", "a parameter was not found"),
    0x80020005: ("DISP_E_TYPEMISMATCH", "an argument has the wrong type"),
    0x80020006: ("DISP_E_UNKNOWNNAME", "the object has no member of that name"),
    0x80020008: ("DISP_E_BADVARTYPE", "a value of a kind that cannot be passed"),
    0x80020009: ("DISP_E_EXCEPTION", "the member raised an error"),
    0x8002000A: ("DISP_E_OVERFLOW", "a value does not fit the member's type"),
    0x8002000B: ("DISP_E_BADINDEX", "index out of range"),
    0x8002000E: ("DISP_E_BADPARAMCOUNT", "wrong number of arguments"),
    0x8002000F: ("DISP_E_PARAMNOTOPTIONAL", "a required argument is missing"),
    0x80029C4A: ("TYPE_E_CANTLOADLIBRARY", "a library could not be loaded"),
}

E_POINTER = 0x80004003
E_INVALIDARG = 0x80070057
E_OUTOFMEMORY = 0x8007000E
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_BADVARTYPE = 0x80020008
DISP_E_EXCEPTION = 0x80020009
DISP_E_OVERFLOW = 0x8002000A
DISP_E_BADPARAMCOUNT = 0x8002000E
DISP_E_PARAMNOTOPTIONAL = 0x8002000F
TYPE_E_CANTLOADLIBRARY = 0x80029C4A


def hresult_name(hresult):
    """The symbolic name of an HRESULT, or its hex form."""
    hresult &= 0xFFFFFFFF
    known = _HRESULTS.get(hresult)
    return known[0] if known else f"0x{hresult:08X}"


class AutomationError(Exception):
    """A call into the automation runtime or an object failed.

    ``hresult`` is the result code in its unsigned 32-bit form (0x80020006, not negative);
    ``text`` says what it means, with the member or ProgID concerned.
    """

    def __init__(self, hresult, detail=None):
        self.hresult = hresult & 0xFFFFFFFF
        known = _HRESULTS.get(self.hresult)
        meaning = known[1] if known else "failed"
        self.text = f"{meaning}: {detail}" if detail else meaning
        super().__init__(self.hresult, self.text)

    def __str__(self):
        return f"0x{self.hresult:08X} {hresult_name(self.hresult)}: {self.text}"


class UnknownNameError(AutomationError, AttributeError):
    """The object has no member of that name (DISP_E_UNKNOWNNAME); hasattr() sees False."""


def _failed(hresult):
    return hresult < 0


def _check(hresult, detail):
    if _failed(hresult):
        raise AutomationError(hresult, detail)
    return hresult


def _runtime():
    try:
        return _comrt.runtime()
    except OSError as error:
        raise AutomationError(
            TYPE_E_CANTLOADLIBRARY, f"the automation runtime {error}"
        ) from None


_thread_state = threading.local()


def _initialized_runtime():
    """The runtime, initialised for the calling thread (once per thread)."""
    runtime = _runtime()
    if not getattr(_thread_state, "initialized", False):
        _check(runtime.CoInitialize(None), "CoInitialize")
        _thread_state.initialized = True
    return runtime


def free_unused_libraries():
    """Unloads the servers that have no objects left."""
    _initialized_runtime().CoFreeUnusedLibraries()


class Dispatch:
    """An automation object, driven by member names.

    ``Dispatch(progid)`` creates the object a registered ProgID names; ``Dispatch(other)``
    shares another Dispatch's object.
    """

    def __init__(self, progid):
        object.__setattr__(self, "_pointer", None)
        object.__setattr__(self, "_lock", threading.Lock())
        object.__setattr__(self, "_ids", {})
        if isinstance(progid, Dispatch):
            pointer = progid._acquire()
            name = progid._name
        elif isinstance(progid, str):
            pointer = _create(progid)
            name = progid
        elif progid is None:
            raise AutomationError(E_POINTER, "Dispatch(None) holds no object")
        else:
            raise AutomationError(
                E_INVALIDARG,
                f"Dispatch takes a ProgID or a Dispatch, not {type(progid).__name__}",
            )
        object.__setattr__(self, "_name", name)
        object.__setattr__(self, "_pointer", pointer)

    @classmethod
    def _adopt(cls, pointer, name):
        """Wraps an interface pointer whose reference the caller hands over."""
        self = cls.__new__(cls)
        object.__setattr__(self, "_lock", threading.Lock())
        object.__setattr__(self, "_ids", {})
        object.__setattr__(self, "_name", name)
        object.__setattr__(self, "_pointer", pointer)
        return self

    def close(self):
        """Gives the object's reference back; later use raises AutomationError."""
        lock = self.__dict__.get("_lock")
        if lock is None:
            return
        with lock:
            pointer = self.__dict__.get("_pointer")
            object.__setattr__(self, "_pointer", None)
        if pointer:
            _comrt.call(pointer, "Release")

    @property
    def closed(self):
        return not self.__dict__.get("_pointer")

    def __enter__(self):
        return self

    # A copy shares the object with a reference of its own; a plain copy of the attributes
    # would give the one reference back twice.
    def __copy__(self):
        return Dispatch(self)

    def __deepcopy__(self, memo):
        return Dispatch(self)

    def __reduce_ex__(self, protocol):
        raise TypeError("an automation object lives in its process and cannot be pickled")

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - never raise from a finaliser
            pass

    def __repr__(self):
        state = "closed" if self.closed else f"at 0x{self._pointer:x}"
        return f"<notar2.automation.Dispatch {self._name} {state}>"

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        dispid = self._dispid(name)
        what = f"{self._name}.{name}"
        hresult, value = self._invoke(dispid, _comrt.DISPATCH_PROPERTYGET, (), what)
        if (hresult & 0xFFFFFFFF) in (
            DISP_E_MEMBERNOTFOUND,
            DISP_E_BADPARAMCOUNT,
            DISP_E_PARAMNOTOPTIONAL,
        ):
            # A method, or a property that takes arguments: calling it does the work.
            return _Member(self, name, dispid)
        _raise_for(hresult, value, what)
        return value

    def __setattr__(self, name, value):
        if name.startswith("_"):
            object.__setattr__(self, name, value)
            return
        dispid = self._dispid(name)
        # The value stays out of messages: it may be a password.
        what = f"{self._name}.{name} = <{type(value).__name__}>"
        hresult, _ = self._invoke(
            dispid, _comrt.DISPATCH_PROPERTYPUT, (value,), what, named=_comrt.DISPID_PROPERTYPUT
        )
        _check(hresult, what)

    def __delattr__(self, name):
        raise AttributeError(f"cannot delete the member {name} of an automation object")

    def _acquire(self):
        """The interface pointer with a reference of the caller's own (release it after)."""
        with self._lock:
            pointer = self._pointer
            if not pointer:
                raise AutomationError(E_POINTER, f"{self._name} was closed")
            _comrt.call(pointer, "AddRef")
        return pointer

    def _dispid(self, name):
        dispid = self._ids.get(name)
        if dispid is not None:
            return dispid
        pointer = self._acquire()
        try:
            text, _ = _comrt.olestr(name)
            names = (ctypes.c_void_p * 1)(ctypes.addressof(text))
            found = ctypes.c_int32(-1)
            hresult = _comrt.call(
                pointer,
                "GetIDsOfNames",
                ctypes.byref(_comrt.IID_NULL),
                names,
                1,
                0,
                ctypes.byref(found),
            )
        finally:
            _comrt.call(pointer, "Release")
        if (hresult & 0xFFFFFFFF) == DISP_E_UNKNOWNNAME:
            raise UnknownNameError(hresult, f"{self._name} has no member {name!r}")
        _check(hresult, f"{self._name}.{name}")
        self._ids[name] = found.value
        return found.value

    def _invoke(self, dispid, flags, arguments, what, named=None):
        """Calls member `dispid`; returns (HRESULT, converted result).  `what` names the call
        in errors and in the names of returned objects."""
        runtime = _initialized_runtime()
        pointer = self._acquire()
        count = len(arguments)
        values = (_comrt.VARIANT * max(count, 1))()
        try:
            # The arguments go last first.
            for index, argument in enumerate(arguments):
                _to_variant(runtime, argument, values[count - 1 - index])
            named_ids = (ctypes.c_int32 * 1)(named) if named is not None else None
            params = _comrt.DISPPARAMS(
                values if count else None, named_ids, count, 1 if named is not None else 0
            )
            result = _comrt.VARIANT()
            exception = _comrt.EXCEPINFO()
            argument_error = ctypes.c_uint(0)
            wants_result = not flags & _comrt.DISPATCH_PROPERTYPUT
            hresult = _comrt.call(
                pointer,
                "Invoke",
                dispid,
                ctypes.byref(_comrt.IID_NULL),
                0,
                flags,
                ctypes.byref(params),
                ctypes.byref(result) if wants_result else None,
                ctypes.byref(exception),
                ctypes.byref(argument_error),
            )
            description = _take_exception(runtime, exception)
            try:
                if _failed(hresult):
                    if description and (hresult & 0xFFFFFFFF) == DISP_E_EXCEPTION:
                        raise AutomationError(hresult, f"{what}: {description}")
                    return hresult, None
                return hresult, _from_variant(runtime, result, what)
            finally:
                runtime.VariantClear(ctypes.byref(result))
        finally:
            for index in range(count):
                runtime.VariantClear(ctypes.byref(values[index]))
            _comrt.call(pointer, "Release")


class _Member:
    """A method of an automation object, called with Python's call syntax."""

    def __init__(self, owner, name, dispid):
        self._owner = owner
        self._name = name
        self._dispid = dispid

    def __call__(self, *arguments):
        # As script hosts call: a method, or a property get that takes arguments.
        what = f"{self._owner._name}.{self._name}()"
        hresult, value = self._owner._invoke(
            self._dispid, _comrt.DISPATCH_METHOD | _comrt.DISPATCH_PROPERTYGET, arguments, what
        )
        _raise_for(hresult, value, what)
        return value

    def __repr__(self):
        return f"<method {self._name} of {self._owner!r}>"


def _raise_for(hresult, value, what):
    _check(hresult, what)
    if hresult == S_FALSE and value is None:
        # Sign, Verify and Validate say S_FALSE when the server could not load the engine.
        raise AutomationError(S_FALSE, f"{what} returned no object (for Sign, Verify and "
                              "Validate: the server could not load the engine)")


def _create(progid):
    runtime = _initialized_runtime()
    text, _ = _comrt.olestr(progid)
    clsid = _comrt.GUID()
    _check(runtime.CLSIDFromProgID(text, ctypes.byref(clsid)), f"ProgID {progid!r}")
    pointer = ctypes.c_void_p()
    _check(
        runtime.CoCreateInstance(
            ctypes.byref(clsid),
            None,
            _comrt.CLSCTX_INPROC_SERVER,
            ctypes.byref(_comrt.IID_IDispatch),
            ctypes.byref(pointer),
        ),
        f"creating {progid!r} ({clsid})",
    )
    if not pointer.value:
        raise AutomationError(E_POINTER, f"creating {progid!r} gave no object")
    return pointer.value


def _to_variant(runtime, value, variant):
    if value is None:
        variant.vt = _comrt.VT_EMPTY
    elif isinstance(value, Dispatch):
        variant.pdispVal = value._acquire()  # VariantClear gives this reference back
        variant.vt = _comrt.VT_DISPATCH
    elif isinstance(value, bool):
        variant.boolVal = _comrt.VARIANT_TRUE if value else _comrt.VARIANT_FALSE
        variant.vt = _comrt.VT_BOOL
    elif isinstance(value, int):
        if not -(2**31) <= value < 2**31:
            raise AutomationError(DISP_E_OVERFLOW, f"{value} does not fit a 32-bit integer")
        variant.lVal = value
        variant.vt = _comrt.VT_I4
    elif isinstance(value, str):
        text, units = _comrt.olestr(value)
        bstr = runtime.SysAllocStringLen(text, units)
        if not bstr:
            raise AutomationError(E_OUTOFMEMORY, "no memory for a string argument")
        variant.bstrVal = bstr
        variant.vt = _comrt.VT_BSTR
    else:
        raise AutomationError(
            DISP_E_TYPEMISMATCH, f"a {type(value).__name__} cannot be passed to an object"
        )


_INTEGER_FIELDS = {
    _comrt.VT_I1: "cVal",
    _comrt.VT_UI1: "bVal",
    _comrt.VT_I2: "iVal",
    _comrt.VT_UI2: "uiVal",
    _comrt.VT_I4: "lVal",
    _comrt.VT_INT: "lVal",
    _comrt.VT_UI4: "ulVal",
    _comrt.VT_UINT: "ulVal",
    _comrt.VT_ERROR: "scode",
}


def _from_variant(runtime, variant, what):
    """The Python value of `variant`; the caller still clears the variant."""
    if variant.vt & _comrt.VT_BYREF:
        plain = _comrt.VARIANT()
        _check(
            runtime.VariantChangeType(
                ctypes.byref(plain), ctypes.byref(variant), 0, variant.vt & ~_comrt.VT_BYREF
            ),
            "reading a result passed by reference",
        )
        try:
            return _from_variant(runtime, plain, what)
        finally:
            runtime.VariantClear(ctypes.byref(plain))
    kind = variant.vt
    if kind in (_comrt.VT_EMPTY, _comrt.VT_NULL):
        return None
    if kind in _INTEGER_FIELDS:
        return getattr(variant, _INTEGER_FIELDS[kind])
    if kind == _comrt.VT_BOOL:
        return variant.boolVal != 0
    if kind == _comrt.VT_BSTR:
        return _comrt.bstr_text(variant.bstrVal)
    if kind in (_comrt.VT_DISPATCH, _comrt.VT_UNKNOWN):
        if not variant.pdispVal:
            return None
        pointer = variant.pdispVal
        if kind == _comrt.VT_UNKNOWN:
            found = ctypes.c_void_p()
            hresult = _comrt.call(
                pointer, "QueryInterface", ctypes.byref(_comrt.IID_IDispatch), ctypes.byref(found)
            )
            _check(hresult, "a returned object without IDispatch")
            return Dispatch._adopt(found.value, f"result of {what}")
        _comrt.call(pointer, "AddRef")  # the variant's own reference goes with VariantClear
        return Dispatch._adopt(pointer, f"result of {what}")
    text = _comrt.VARIANT()
    hresult = runtime.VariantChangeType(ctypes.byref(text), ctypes.byref(variant), 0,
                                        _comrt.VT_BSTR)
    if _failed(hresult):
        raise AutomationError(DISP_E_BADVARTYPE, f"a result of kind {kind} from {what}")
    try:
        return _comrt.bstr_text(text.bstrVal)
    finally:
        runtime.VariantClear(ctypes.byref(text))


def _take_exception(runtime, exception):
    """The description an EXCEPINFO carries; frees its strings."""
    description = _comrt.bstr_text(exception.bstrDescription)
    for field in ("bstrSource", "bstrDescription", "bstrHelpFile"):
        bstr = getattr(exception, field)
        if bstr:
            runtime.SysFreeString(bstr)
    return description


__all__ = ["AutomationError", "Dispatch", "UnknownNameError", "free_unused_libraries"]
