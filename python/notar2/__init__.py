"""Notar2 from Python: XML signatures through the toolkit's engine, libnotar2.so.

    import notar2
    engine = notar2.Engine()
    result = engine.sign("report.pdf", sig_type=notar2.SigType.ENVELOPING,
                         hmac_password="secret")
    open("report.sig.xml", "wb").write(result.xml)
    engine.verify("report.sig.xml", hmac_password="secret")
    engine.sign("order.xml", node_paths="X;", sig_type=notar2.SigType.ENVELOPED,
                digest=notar2.Digest.SHA256)      # rsa-sha256 with a certificate
    engine.sign("order.xml", node_paths="X;", sig_type=notar2.SigType.ENVELOPED,
                profile=notar2.Profile.XADES_T, timestamp_url="http://tsa.example/")
    engine.sign("order.xml", node_paths="X;", sig_type=notar2.SigType.ENVELOPED,
                digest="sha256", signature_scheme=notar2.SignatureScheme.PSS)  # RSASSA-PSS
    engine.sign("big.iso", sig_type=notar2.SigType.ENVELOPING, hmac_password="secret",
                progress=lambda done, total, phase: print(phase.name, done, total))
    report = engine.validate("signed.xml", at="2026-12-18T09:30:00Z")
    for signature in report.signatures:        # every signature, with its verdict and reasons
        print(signature.id, signature.indication, signature.sub_indication)
    open("report.xml", "wb").write(report.xml)  # the ETSI TS 119 102-2 ValidationReport

Failures raise EngineError or one of its subclasses; a signature made (or valid) whose
certificate check failed comes back as a Result with the check's code (-13 to -40).  A
validation raises only when the request is refused: a signature that fails or cannot be
decided is a finding, in the Report.
``notar2.automation`` drives the automation objects by name, as scripts do.

Calls are serialised: the engine takes one process-wide lock per request, and this package
holds its own lock from the call until the engine's message about it has been read.  Threads
may share an Engine and call it at the same time, but the requests run one after another.
"""

from .codes import RESULT_TEXTS, is_certificate_check_code, result_text
from .engine import Digest, Engine, Phase, Profile, Result, SignatureScheme, SigType
from .report import (
    Certificate,
    Indication,
    Message,
    Report,
    Scope,
    SignatureReport,
    TimestampReport,
)
from .errors import (
    CancelledError,
    DocumentError,
    EngineError,
    EngineNotFoundError,
    InvalidSignatureError,
    InvalidTimestampError,
    PasswordMissingError,
    PinLockedError,
    RequestRefusedError,
    SigningKeyError,
    TimestampAuthorityError,
    TimestampError,
    TokenError,
    TokenRefusedKeyError,
    TokenRemovedError,
    UnsupportedOptionError,
    WrongPinError,
    XadesError,
)

__version__ = "2.0.0"

__all__ = [
    "CancelledError",
    "Certificate",
    "Digest",
    "DocumentError",
    "Engine",
    "EngineError",
    "EngineNotFoundError",
    "Indication",
    "InvalidSignatureError",
    "InvalidTimestampError",
    "Message",
    "PasswordMissingError",
    "Phase",
    "PinLockedError",
    "Profile",
    "RESULT_TEXTS",
    "Report",
    "RequestRefusedError",
    "Result",
    "Scope",
    "SignatureReport",
    "SignatureScheme",
    "SigType",
    "SigningKeyError",
    "TimestampAuthorityError",
    "TimestampError",
    "TimestampReport",
    "TokenError",
    "TokenRefusedKeyError",
    "TokenRemovedError",
    "UnsupportedOptionError",
    "WrongPinError",
    "XadesError",
    "is_certificate_check_code",
    "result_text",
]
