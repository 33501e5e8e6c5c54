"""notar2.Engine: signing, verifying and validating through libnotar2.so's C interface."""

import ctypes
import dataclasses
import datetime
import enum
import os
import threading

from . import _capi, _library
from .codes import SUCCESS, is_certificate_check_code, result_text
from .errors import EngineNotFoundError, UnsupportedOptionError, error_for
from .report import Report

# The engine keeps its last failure's message process-wide, so the call and the reading of its
# message happen under one lock: the message then belongs to that call.  The engine also takes
# a process-wide lock of its own per call; requests never run side by side either way.
_call_lock = threading.Lock()

# Names the engine reads as web resources; the rest are local files.
_URL_PREFIXES = ("http://", "https://", "ftp://")


class SigType(enum.IntEnum):
    """Where the signature sits relative to what it signs."""

    DETACHED = _capi.SIG_TYPE_DETACHED
    ENVELOPED = _capi.SIG_TYPE_ENVELOPED
    ENVELOPING = _capi.SIG_TYPE_ENVELOPING


class Digest(str, enum.Enum):
    """The digest of the references and of the signature method; the method follows the key
    (rsa-sha256, hmac-sha256 or ecdsa-sha256 for SHA256).  Its values are the engine's names,
    which ``digest`` also takes as plain text."""

    SHA1 = "sha1"
    SHA256 = "sha256"
    SHA384 = "sha384"
    SHA512 = "sha512"

    def __str__(self):
        return self.value


class Profile(str, enum.Enum):
    """The signature's profile beyond a plain XML signature: XAdES baseline B (the signing
    certificate and time signed with the data) or T (B with a time-stamp over the signature
    value from a time-stamping authority).  Its values are the engine's names, which
    ``profile`` also takes as plain text."""

    XADES_B = "xades-b"
    XADES_T = "xades-t"

    def __str__(self):
        return self.value


class SignatureScheme(str, enum.Enum):
    """How an RSA key signs: RSASSA-PKCS1-v1_5 (rsa-sha256 and so on, the default) or
    RSASSA-PSS (sha256-rsa-MGF1 and so on: MGF1 with the same digest, a salt as long as the
    digest).  Its values are the engine's names, which ``signature_scheme`` also takes as plain
    text."""

    PKCS1 = "pkcs1"
    PSS = "pss"

    def __str__(self):
        return self.value


class Phase(enum.IntEnum):
    """What a request is doing when it reports progress (the engine's NOTAR_PHASE_*)."""

    READING = _capi.PHASE_READING  # reading a document or a file to sign
    DIGESTING = _capi.PHASE_DIGESTING  # canonicalising and digesting what is signed
    SIGNING = _capi.PHASE_SIGNING  # computing the signature value (a token may be slow)
    WRITING = _capi.PHASE_WRITING  # writing the signed document
    VERIFYING = _capi.PHASE_VERIFYING  # checking digests and the signature value
    FETCHING = _capi.PHASE_FETCHING  # downloading a document, a CRL or a time-stamp


class _Progress:
    """The caller's ``progress(done, total, phase)`` as the engine's callback.

    A true answer cancels the request.  An exception cannot cross the engine's C frames: it
    is kept, the request is cancelled, and the exception is raised again once the engine has
    returned.  The ctypes function object lives as long as this object, which the call keeps.
    """

    def __init__(self, report):
        if not callable(report):
            raise TypeError(f"progress must be callable, not {type(report).__name__}")
        self._report = report
        self.raised = None
        self.function = _capi.PROGRESS_FN(self._call)

    def _call(self, _context, done, total, phase):
        try:
            if self.raised is not None:
                return 1
            try:
                phase = Phase(phase)
            except ValueError:
                pass  # a phase of a newer engine: its number
            return 1 if self._report(done, total, phase) else 0
        except BaseException as error:  # KeyboardInterrupt too: it must not be lost in C
            self.raised = error
            return 1


# What sign() itself does; asking for it keeps the request on sign().
_DEFAULT_DIGEST = Digest.SHA1.value


@dataclasses.dataclass(frozen=True)
class Result:
    """What a request produced.

    ``xml`` is the signed document (None from verify), ``status`` the four status characters
    (time, chain, signature value, revocation: '1', '0' or 'X') and ``code`` the result code:
    1 on success, -13 to -40 when the signature was made or is valid but a certificate check
    failed.
    """

    xml: bytes | None
    status: str
    code: int

    @property
    def text(self):
        """The code's text from the shared result-code table ("None" for success)."""
        return result_text(self.code)

    @property
    def ok(self):
        return self.code == SUCCESS


def _is_url(name):
    return name.startswith(_URL_PREFIXES)


def _is_network_path(name):
    # "\\server\share" is passed as it is: the engine accepts a doubled backslash only there.
    return name.startswith("\\\\")


def _absolute(name):
    if not name or _is_url(name) or _is_network_path(name):
        return name
    return os.path.abspath(name)


def _path_text(name):
    if isinstance(name, os.PathLike):
        name = os.fspath(name)
    if isinstance(name, bytes):
        name = os.fsdecode(name)
    if not isinstance(name, str):
        raise TypeError(
            f"a file name must be a str or an os.PathLike, not {type(name).__name__}"
        )
    return name


def file_list(file_names):
    """The engine's cFileNames for `file_names`: local names made absolute, joined by ";".

    A str may already be a ";"-separated list, as the C interface takes it (its separators,
    a trailing one included, are kept); a URL passes as it is.  A list or tuple gives one name
    per entry.
    """
    if isinstance(file_names, str):
        if _is_url(file_names):
            return file_names
        return ";".join(_absolute(part) for part in file_names.split(";"))
    if isinstance(file_names, os.PathLike):
        names = [file_names]
    elif isinstance(file_names, (list, tuple)):
        names = list(file_names)
        if not names:
            raise ValueError("no file names given")
    else:
        raise TypeError(
            "file_names must be a str, an os.PathLike or a list of them, "
            f"not {type(file_names).__name__}"
        )
    texts = []
    for name in names:
        text = _path_text(name)
        if ";" in text and not _is_url(text):
            raise ValueError(f"a file name cannot contain ';': {text!r}")
        texts.append(_absolute(text))
    return ";".join(texts)


def _text(value, what):
    """A request string as the engine's UTF-8 bytes; None stays None."""
    if value is None:
        return None
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    elif not isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{what} must be a str or bytes, not {type(value).__name__}")
    if b"\0" in value:
        raise ValueError(f"{what} cannot contain a NUL character")
    return bytes(value)


# The engine compares option names in ASCII case only, whatever the locale.
_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def _digest(value):
    """The engine's digest name as bytes, or None when sign() makes that digest itself."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"digest must be a str or a notar2.Digest, not {type(value).__name__}")
    name = value.value if isinstance(value, Digest) else value
    if "\0" in name:
        raise ValueError("digest cannot contain a NUL character")
    # "" is the engine's default too.
    folded = name.translate(_ASCII_LOWER)
    if folded in ("", _DEFAULT_DIGEST):
        return None
    return name.encode("utf-8", "surrogateescape")


def _profile(value):
    """The engine's profile name as bytes, or None for a plain signature."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"profile must be a str or a notar2.Profile, not {type(value).__name__}")
    name = value.value if isinstance(value, Profile) else value
    if "\0" in name:
        raise ValueError("profile cannot contain a NUL character")
    return name.encode("utf-8", "surrogateescape") if name else None


def _scheme(value):
    """The engine's scheme name as bytes, or None for RSASSA-PKCS1-v1_5, which an engine
    makes without the field."""
    if value is None:
        return None
    if not isinstance(value, str):
        kind = type(value).__name__
        raise TypeError(f"signature_scheme must be a str or a notar2.SignatureScheme, not {kind}")
    name = value.value if isinstance(value, SignatureScheme) else value
    if "\0" in name:
        raise ValueError("signature_scheme cannot contain a NUL character")
    if name.translate(_ASCII_LOWER) in ("", SignatureScheme.PKCS1.value):
        return None
    return name.encode("utf-8", "surrogateescape")


def _validation_time(value):
    """The engine's xsd:dateTime for `at`: an aware datetime in UTC, or a text passed as it is
    (the engine refuses one without its zone)."""
    if value is None:
        return None
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None or value.utcoffset() is None:
            raise ValueError("at must be an aware datetime: a naive one names no moment")
        moment = value.astimezone(datetime.timezone.utc)
        return moment.strftime("%Y-%m-%dT%H:%M:%SZ").encode("ascii")
    if isinstance(value, str):
        return _text(value, "at") or None
    raise TypeError(f"at must be a datetime or a str, not {type(value).__name__}")


def _policy_file(value):
    """The engine's policyFile for `policy`, a path made absolute; None for the built-in
    policy."""
    if value is None:
        return None
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"policy must be a str or an os.PathLike, not {type(value).__name__}")
    path = os.fsencode(value)
    if b"\0" in path:
        raise ValueError("policy cannot contain a NUL character")
    # Absolute, as the document's name is: the XML report is asked for later.
    return os.path.abspath(path) if path else None


# Answers of validateWithOptions that refuse the request rather than judge the document:
# nothing could be validated, or the caller must change the request.  Every other answer that
# carries a report is a finding (a broken signature included) and comes back as a Report.
_VALIDATION_REFUSALS = frozenset({0, -1, -7, -8, -43, -44, -45, -46, -47, -48, -64})


def _checking_fields(request, file_name, show_dialog, check_crl, hmac_password):
    """The NOTAR_PROP fields of a verification or validation of one signature document."""
    if isinstance(file_name, (list, tuple)):
        raise TypeError(f"{request} takes one signature document")
    return {
        "cFileNames": _text(file_list(file_name), "file_name"),
        "sigType": _capi.SIG_TYPE_DETACHED,
        "bShowDlg": 1 if show_dialog else 0,
        "bCheckCRL": 1 if check_crl else 0,
        "hmacPassword": _text(hmac_password, "hmac_password"),
    }


def _sig_type(value):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"sig_type must be a SigType or an int, not {type(value).__name__}")
    if not -(2**31) <= value < 2**31:
        raise ValueError(f"sig_type out of range: {value}")
    return int(value)


class Engine:
    """The signing engine, loaded from libnotar2.so.

    ``library`` names the file; without it the engine is looked for through NOTAR2_LIBRARY,
    the install this package belongs to, the build tree and the loader's search.  Raises
    EngineNotFoundError, naming where it looked, when none of them loads.
    """

    def __init__(self, library=None):
        try:
            loaded, self.library_path = _library.load_first(
                _library.engine_candidates(library), _capi.SYMBOLS
            )
        except OSError as error:
            raise EngineNotFoundError(f"{_library.ENGINE_FILE} not loaded; {error}") from None
        self._library = loaded  # keeps the library loaded while its functions are in use
        self._functions = _capi.EngineFunctions(loaded)

    def __repr__(self):
        return f"<notar2.Engine {self.library_path}>"

    @property
    def version(self):
        """The engine's version line, without its line end."""
        buffer = ctypes.create_string_buffer(_capi.TEXT_BUFFER_SIZE)
        self._functions.get_version(buffer)
        return buffer.value.decode("utf-8", "replace").rstrip("\r\n")

    def sign(
        self,
        file_names,
        *,
        node_paths=None,
        sig_type=SigType.DETACHED,
        show_dialog=False,
        check_crl=False,
        uri_ids=None,
        signature_id=None,
        hmac_password=None,
        digest=None,
        profile=None,
        timestamp_url=None,
        signature_scheme=None,
        progress=None,
    ):
        """Signs a file, several files, elements of an XML document or a web resource.

        ``digest`` ("sha256", "sha384", "sha512" in any case, or a Digest) goes to the engine's
        signWithOptions; None or "sha1" signs through sign as it always did.  A certificate
        with an elliptic-curve key signs only with a SHA-2 digest.

        ``profile`` ("xades-b", "xades-t" or a Profile) makes a XAdES signature, which needs a
        certificate key; "xades-t" asks the time-stamping authority at ``timestamp_url``
        (http:// or https://, RFC 3161) for a time-stamp.  Both go to signWithOptions.

        ``signature_scheme`` ("pss" in any case, or SignatureScheme.PSS) signs with RSASSA-PSS:
        the method is sha1-rsa-MGF1, sha256-rsa-MGF1 and so on after ``digest``.  It needs an
        RSA certificate key (UnsupportedOptionError with a password, SigningKeyError for an
        elliptic-curve certificate) and goes to signWithOptions; None or "pkcs1" signs with
        RSASSA-PKCS1-v1_5 as before.

        ``progress``, a callable ``progress(done, total, phase)``, is called on this thread
        with the bytes done of ``total`` (0 when not known) and a Phase, at most about ten
        times a second; a true answer cancels the request, which then raises CancelledError
        having produced nothing.  An exception raised by it (KeyboardInterrupt included)
        cancels the request too and is raised again when the engine has returned.  It must
        not call the engine.  With it the request goes to signWithOptions, which also signs
        with an elliptic-curve key.

        Returns a Result; raises an EngineError subclass unless the signature was made (a
        certificate problem comes back in the Result's code with the signature in its xml);
        UnsupportedOptionError for a digest, profile or scheme the engine does not know, XadesError
        and its subclass TimestampError when a XAdES signature cannot be made.
        """
        digest_name = _digest(digest)
        profile_name = _profile(profile)
        scheme_name = _scheme(signature_scheme)
        url = _text(timestamp_url, "timestamp_url")
        reporter = _Progress(progress) if progress is not None else None
        fields = {
            "cFileNames": _text(file_list(file_names), "file_names"),
            "xmlNodePaths": _text(node_paths, "node_paths"),
            "sigType": _sig_type(sig_type),
            "bShowDlg": 1 if show_dialog else 0,
            "bCheckCRL": 1 if check_crl else 0,
            "cURIId": _text(uri_ids, "uri_ids"),
            "cSigId": _text(signature_id, "signature_id"),
            "hmacPassword": _text(hmac_password, "hmac_password"),
        }
        prop = _capi.NOTAR_PROP(**fields)
        if (
            digest_name is None
            and profile_name is None
            and url is None
            and scheme_name is None
            and reporter is None
        ):
            return self._request(self._functions.sign, prop)
        if self._functions.sign_with_options is None:
            raise UnsupportedOptionError(
                -48,
                f"{self.library_path} has no {_capi.SIGNWITHOPTIONS_SYMBOL}(): "
                "it signs plain XML signatures with SHA-1 only",
            )
        options = _capi.NOTAR_OPTIONS(
            digestAlgorithm=digest_name,
            profile=profile_name,
            timestampUrl=url,
            signatureScheme=scheme_name,
        )
        if reporter is not None:
            self._report_to(reporter, options)
        return self._request(
            self._functions.sign_with_options, prop, ctypes.byref(options), progress=reporter
        )

    def verify(
        self, file_name, *, show_dialog=False, check_crl=False, hmac_password=None, progress=None
    ):
        """Verifies the signature document `file_name` (an HMAC signature needs its password).

        ``progress`` is called as sign() calls it, and cancels the same way (CancelledError);
        with it the request goes to verifyWithOptions.

        Returns a Result (xml None); raises an EngineError subclass when the signature is not
        valid or cannot be checked, but not for a certificate problem of a valid signature.
        """
        prop = _capi.NOTAR_PROP(
            **_checking_fields("verify", file_name, show_dialog, check_crl, hmac_password)
        )
        if progress is None:
            return self._request(self._functions.verify, prop)
        reporter = _Progress(progress)
        options = _capi.NOTAR_OPTIONS()
        self._report_to(reporter, options)
        return self._request(
            self._functions.verify_with_options, prop, ctypes.byref(options), progress=reporter
        )

    def validate(
        self,
        file_name,
        *,
        policy=None,
        at=None,
        show_dialog=False,
        check_crl=False,
        hmac_password=None,
        progress=None,
    ):
        """Validates every signature of the document `file_name`, as a receiver decides whether
        to accept it.

        ``policy`` names a validation policy file (JSON); None validates under the built-in
        policy.  ``at`` is the time to validate at, an aware datetime or an xsd:dateTime text
        with its zone ("2026-12-18T09:30:00Z"); None validates now.  ``check_crl`` adds the
        revocation checks, ``hmac_password`` is the key of an HMAC signature and ``progress``
        is called as verify() calls it.

        Returns a Report: a signature that failed or could not be decided is a finding, not an
        error, and the Report's ``code`` and ``status`` are verify()'s for the first
        signature.  Raises UnsupportedOptionError for a policy file that cannot be read or a
        time that is not one (the engine's reason in its ``message``), and for an engine
        without validateWithOptions; DocumentError for a document that cannot be read or
        parsed; PasswordMissingError for an HMAC signature without its password;
        CancelledError as verify() does.
        """
        fields = _checking_fields("validate", file_name, show_dialog, check_crl, hmac_password)
        policy_file = _policy_file(policy)
        when = _validation_time(at)
        reporter = _Progress(progress) if progress is not None else None
        if self._functions.validate_with_options is None:
            raise UnsupportedOptionError(
                -48,
                f"{self.library_path} has no {_capi.VALIDATEWITHOPTIONS_SYMBOL}(): "
                "it verifies signatures but cannot validate them",
            )
        prop = _capi.NOTAR_PROP(**fields)
        options = _capi.NOTAR_OPTIONS(reportFormat=b"json", validationTime=when,
                                      policyFile=policy_file)
        if reporter is not None:
            options.progress = reporter.function
        try:
            text, status, code, message = self._validation(prop, options)
        finally:
            if reporter is not None and reporter.raised is not None:
                raised, reporter.raised = reporter.raised, None
                raise raised from None

        def xml_at(moment):
            # The same request but for the format, with no progress to report.
            xml_options = _capi.NOTAR_OPTIONS(
                reportFormat=b"xml", validationTime=_validation_time(moment), policyFile=policy_file
            )
            return self._validation(prop, xml_options, raw=True)[0]

        return Report(text, status, code, message, xml_at)

    def _validation(self, prop, options, *, raw=False):
        """One validateWithOptions call: (report, status, code, message), the report as text
        or, with `raw`, as the engine's bytes (None for an XML report of no signature).
        Raises for a refusal."""
        with _call_lock:
            answer = self._functions.validate_with_options(prop, ctypes.byref(options))
            try:
                report = ctypes.string_at(answer.xml) if answer.xml else None
                status = ctypes.string_at(answer.status) if answer.status else b""
            finally:
                self._functions.free_string(answer.xml)
                self._functions.free_string(answer.status)
            code = answer.error
            # The engine forgets earlier failures when a validation starts, so its message is
            # this call's, a refusal's reason included.
            message = self._error_message() if code != SUCCESS else ""
        status = status.decode("ascii", "replace")
        if code in _VALIDATION_REFUSALS or (report is None and not raw):
            raise error_for(code, message, status or None)
        if not raw:
            report = report.decode("utf-8")
        return report, status, code, message

    def _report_to(self, reporter, options):
        """Sets `reporter` as the progress callback of `options`; an engine that has no
        verifyWithOptions knows no progress and would refuse the record."""
        if self._functions.verify_with_options is None:
            raise UnsupportedOptionError(
                -48,
                f"{self.library_path} has no {_capi.VERIFYWITHOPTIONS_SYMBOL}(): "
                "it reports no progress",
            )
        options.progress = reporter.function
        options.cbSize = max(options.cbSize, _capi.OPTIONS_V3_SIZE)

    def _request(self, function, *arguments, progress=None):
        try:
            return self._answer(function, *arguments)
        finally:
            # What the progress callable raised goes to the caller in place of the engine's
            # "cancelled" answer, once the engine has returned.
            if progress is not None and progress.raised is not None:
                raised, progress.raised = progress.raised, None
                raise raised from None

    def _answer(self, function, *arguments):
        with _call_lock:
            answer = function(*arguments)
            try:
                xml = ctypes.string_at(answer.xml) if answer.xml else None
                status = ctypes.string_at(answer.status) if answer.status else b""
            finally:
                self._functions.free_string(answer.xml)
                self._functions.free_string(answer.status)
            code = answer.error
            # No status means the request was refused before any work: the engine recorded
            # nothing for it, and its message would be an earlier request's.
            message = self._error_message() if code != SUCCESS and status else ""
            status = status.decode("ascii", "replace")
        if code == SUCCESS or is_certificate_check_code(code):
            return Result(xml=xml, status=status, code=code)
        raise error_for(code, message, status or None)

    def _error_message(self):
        buffer = ctypes.create_string_buffer(_capi.TEXT_BUFFER_SIZE)
        self._functions.get_error_msg(buffer)
        return buffer.value.decode("utf-8", "replace")


__all__ = ["Digest", "Engine", "Phase", "Result", "SignatureScheme", "SigType", "file_list"]
