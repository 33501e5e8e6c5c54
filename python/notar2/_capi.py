"""The engine's C interface (Notar2.h) as ctypes declarations, and nothing more."""

import ctypes

SIG_TYPE_DETACHED = 0
SIG_TYPE_ENVELOPED = 1
SIG_TYPE_ENVELOPING = 2

# What getVersion() and getErrorMsg() write into.
TEXT_BUFFER_SIZE = 1000

SIGN_SYMBOL = "sign"
SIGNWITHOPTIONS_SYMBOL = "signWithOptions"
VERIFY_SYMBOL = "verifySignature"
VERIFYWITHOPTIONS_SYMBOL = "verifyWithOptions"
VALIDATEWITHOPTIONS_SYMBOL = "validateWithOptions"
FREESTRING_SYMBOL = "FreeString"
GETVERSION_SYMBOL = "getVersion"
# getErrorMsg has C++ linkage.
GETERRORMSG_SYMBOL = "_Z11getErrorMsgPc"

# Phases of NOTAR_OPTIONS.progress.
PHASE_READING = 1
PHASE_DIGESTING = 2
PHASE_SIGNING = 3
PHASE_WRITING = 4
PHASE_VERIFYING = 5
PHASE_FETCHING = 6

# int (*progress)(void* context, uint64_t done, uint64_t total, int phase)
PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64,
                               ctypes.c_int)

# The exports every engine has; signWithOptions, verifyWithOptions and validateWithOptions
# came later and are looked up when used.
SYMBOLS = (SIGN_SYMBOL, VERIFY_SYMBOL, FREESTRING_SYMBOL, GETVERSION_SYMBOL, GETERRORMSG_SYMBOL)


class NOTAR_PROP(ctypes.Structure):
    """The request; its strings stay ours and only need to live for the call."""

    _fields_ = [
        ("cFileNames", ctypes.c_char_p),
        ("xmlNodePaths", ctypes.c_char_p),
        ("sigType", ctypes.c_int32),
        ("bShowDlg", ctypes.c_ubyte),
        ("bCheckCRL", ctypes.c_ubyte),
        ("cURIId", ctypes.c_char_p),
        ("cSigId", ctypes.c_char_p),
        ("hmacPassword", ctypes.c_char_p),
    ]


class NOTAR_OPTIONS(ctypes.Structure):
    """Options of signWithOptions, verifyWithOptions and validateWithOptions.  cbSize tells
    the engine how much of the record the caller filled: the smallest version that holds the
    fields set, so that engines that know only an older version take what they always took.
    Fields left unset are zero, which the engine reads as their defaults."""

    _fields_ = [
        ("cbSize", ctypes.c_uint32),
        ("digestAlgorithm", ctypes.c_char_p),
        # Version 2
        ("profile", ctypes.c_char_p),
        ("timestampUrl", ctypes.c_char_p),
        # Version 3
        ("progress", PROGRESS_FN),
        ("progressContext", ctypes.c_void_p),
        # Version 4
        ("signatureScheme", ctypes.c_char_p),
        # Version 5, read by validateWithOptions only
        ("reportFormat", ctypes.c_char_p),
        ("validationTime", ctypes.c_char_p),
        ("policyFile", ctypes.c_char_p),
    ]

    def __init__(self, **fields):
        super().__init__(**fields)
        if (
            self.reportFormat is not None
            or self.validationTime is not None
            or self.policyFile is not None
        ):
            self.cbSize = OPTIONS_V5_SIZE
        elif self.signatureScheme is not None:
            self.cbSize = OPTIONS_V4_SIZE
        elif self.progress or self.progressContext is not None:
            self.cbSize = OPTIONS_V3_SIZE
        elif self.profile is not None or self.timestampUrl is not None:
            self.cbSize = OPTIONS_V2_SIZE
        else:
            self.cbSize = OPTIONS_V1_SIZE


OPTIONS_V1_SIZE = NOTAR_OPTIONS.digestAlgorithm.offset + ctypes.sizeof(ctypes.c_char_p)
OPTIONS_V2_SIZE = NOTAR_OPTIONS.timestampUrl.offset + ctypes.sizeof(ctypes.c_char_p)
OPTIONS_V3_SIZE = NOTAR_OPTIONS.progressContext.offset + ctypes.sizeof(ctypes.c_void_p)
OPTIONS_V4_SIZE = NOTAR_OPTIONS.signatureScheme.offset + ctypes.sizeof(ctypes.c_char_p)
OPTIONS_V5_SIZE = NOTAR_OPTIONS.policyFile.offset + ctypes.sizeof(ctypes.c_char_p)


class NOTAR_RESULT(ctypes.Structure):
    """The answer.  The strings are the engine's: read them, then hand them to FreeString."""

    # Plain pointers, not c_char_p: ctypes would copy a c_char_p and lose the address to free.
    _fields_ = [
        ("xml", ctypes.c_void_p),
        ("status", ctypes.c_void_p),
        ("error", ctypes.c_int32),
    ]


class EngineFunctions:
    """The exports of a loaded libnotar2.so, with their prototypes.  ``sign_with_options``,
    ``verify_with_options`` and ``validate_with_options`` are None for an engine that lacks
    them."""

    def __init__(self, library):
        self.sign = library[SIGN_SYMBOL]
        self.sign.argtypes = [NOTAR_PROP]
        self.sign.restype = NOTAR_RESULT
        try:
            self.sign_with_options = library[SIGNWITHOPTIONS_SYMBOL]
        except AttributeError:
            self.sign_with_options = None
        else:
            self.sign_with_options.argtypes = [NOTAR_PROP, ctypes.POINTER(NOTAR_OPTIONS)]
            self.sign_with_options.restype = NOTAR_RESULT
        self.verify = library[VERIFY_SYMBOL]
        self.verify.argtypes = [NOTAR_PROP]
        self.verify.restype = NOTAR_RESULT
        try:
            self.verify_with_options = library[VERIFYWITHOPTIONS_SYMBOL]
        except AttributeError:
            self.verify_with_options = None
        else:
            self.verify_with_options.argtypes = [NOTAR_PROP, ctypes.POINTER(NOTAR_OPTIONS)]
            self.verify_with_options.restype = NOTAR_RESULT
        try:
            self.validate_with_options = library[VALIDATEWITHOPTIONS_SYMBOL]
        except AttributeError:
            self.validate_with_options = None
        else:
            self.validate_with_options.argtypes = [NOTAR_PROP, ctypes.POINTER(NOTAR_OPTIONS)]
            self.validate_with_options.restype = NOTAR_RESULT
        self.free_string = library[FREESTRING_SYMBOL]
        self.free_string.argtypes = [ctypes.c_void_p]
        self.free_string.restype = None
        self.get_version = library[GETVERSION_SYMBOL]
        self.get_version.argtypes = [ctypes.c_char_p]
        self.get_version.restype = None
        self.get_error_msg = library[GETERRORMSG_SYMBOL]
        self.get_error_msg.argtypes = [ctypes.c_char_p]
        self.get_error_msg.restype = ctypes.c_int
