"""The exceptions of the engine layer: one family, with a subclass per kind of failure."""

from .codes import result_text


class EngineError(Exception):
    """The engine failed a request.

    ``code`` is the engine's result code, ``text`` its text from the shared table, ``message``
    what the engine recorded about the failure (often empty) and ``status`` the four-character
    status line when the engine gave one.
    """

    def __init__(self, code, message="", *, status=None, text=None):
        self.code = code
        self.text = text if text is not None else result_text(code)
        self.message = message
        self.status = status
        super().__init__(code, message)

    def __str__(self):
        described = f"{self.text} (code {self.code})" if self.code is not None else self.text
        return f"{described}: {self.message}" if self.message else described


class RequestRefusedError(EngineError):
    """The request itself was refused before any work (codes -44 to -47, and -48 as
    UnsupportedOptionError)."""


class UnsupportedOptionError(RequestRefusedError):
    """A signing option the engine does not know, such as an unknown digest name (-48).  An
    engine without signWithOptions refuses every option but the defaults the same way."""


class SigningKeyError(EngineError):
    """No signing key could be had: no certificate chosen, no private key, no store (-2 to -5,
    -42)."""


class DocumentError(EngineError):
    """The document could not be read or parsed, or holds no signature (-7 to -9)."""


class InvalidSignatureError(EngineError):
    """The signature does not verify (-12)."""


class PasswordMissingError(EngineError):
    """An HMAC signature was given to verify without a password (-43)."""


class TokenError(EngineError):
    """The token holding the signing key failed the request (-49 to -52)."""


class WrongPinError(TokenError):
    """The PIN was wrong (-49); ``message`` says when one attempt is left."""


class PinLockedError(TokenError):
    """The token's PIN is locked (-50)."""


class TokenRemovedError(TokenError):
    """The token was removed before the signature was made (-51)."""


class TokenRefusedKeyError(TokenError):
    """The token refuses to sign with the certificate's key (-52)."""


class XadesError(EngineError):
    """A XAdES signature could not be made, or its qualifying properties do not hold: a
    password key (-53), signed properties not signed or changed (-58, -59), a signing
    certificate that is not the signer's (-60), a signing time outside its validity (-61)."""


class TimestampError(XadesError):
    """The signature time-stamp of a XAdES-T signature failed: no authority address (-54) or
    one of the subclasses."""


class TimestampAuthorityError(TimestampError):
    """While signing, the time-stamping authority could not be reached (-55), answered with
    something that is not a valid token for the request (-56), or is not trusted (-57)."""


class InvalidTimestampError(TimestampError):
    """While verifying, the signature time-stamp is not valid (-62) or its authority is not
    trusted (-63)."""


class CancelledError(EngineError):
    """The caller's progress callable cancelled the request (-64); nothing was produced."""


class EngineNotFoundError(EngineError):
    """libnotar2.so could not be loaded.  ``code`` is None: the engine never ran."""

    def __init__(self, message):
        super().__init__(None, message, text="The engine library could not be loaded")

    def __reduce__(self):
        return type(self), (self.message,)


_KINDS = (
    (range(-48, -47), UnsupportedOptionError),
    (range(-47, -43), RequestRefusedError),
    (range(-5, -1), SigningKeyError),
    (range(-42, -41), SigningKeyError),
    (range(-9, -6), DocumentError),
    (range(-12, -11), InvalidSignatureError),
    (range(-43, -42), PasswordMissingError),
    (range(-49, -48), WrongPinError),
    (range(-50, -49), PinLockedError),
    (range(-51, -50), TokenRemovedError),
    (range(-52, -51), TokenRefusedKeyError),
    (range(-57, -54), TimestampAuthorityError),
    (range(-63, -61), InvalidTimestampError),
    (range(-54, -53), TimestampError),
    (range(-61, -57), XadesError),
    (range(-53, -52), XadesError),
    (range(-64, -63), CancelledError),
)


def error_for(code, message="", status=None):
    """The exception that fits the engine's failure `code`."""
    for codes, kind in _KINDS:
        if code in codes:
            return kind(code, message, status=status)
    return EngineError(code, message, status=status)
