"""notar2.Report: what validateWithOptions found, read from the engine's JSON report."""

import dataclasses
import datetime
import enum
import json


class Indication(str, enum.Enum):
    """A signature's or time-stamp's verdict.  Its values are the report's spellings."""

    TOTAL_PASSED = "TOTAL-PASSED"
    TOTAL_FAILED = "TOTAL-FAILED"
    INDETERMINATE = "INDETERMINATE"

    def __str__(self):
        return self.value


def _indication(value):
    try:
        return Indication(value)
    except ValueError:
        return value  # a verdict of a newer engine: its text


def _time(value):
    """A report's time ("2026-12-18T09:30:00Z") as an aware datetime; None stays None."""
    return None if value is None else datetime.datetime.fromisoformat(value)


@dataclasses.dataclass(frozen=True)
class Message:
    """One reason behind a verdict: ``level`` is "error", "warning" or "info"."""

    level: str
    text: str

    @classmethod
    def _read(cls, entry):
        return cls(level=entry["level"], text=entry["text"])


def _messages(entries):
    return tuple(Message._read(entry) for entry in entries)


@dataclasses.dataclass(frozen=True)
class Scope:
    """What one reference of a signature covers.  ``type`` is "FULL", "PARTIAL", "DIGEST" or
    "SIGNED_PROPERTIES"; ``mime_type`` and ``size`` are None when the engine did not learn
    them."""

    type: str
    what: str
    reference_id: str
    flags: tuple
    mime_type: str | None = None
    size: int | None = None

    @classmethod
    def _read(cls, entry):
        return cls(
            type=entry["type"],
            what=entry["what"],
            reference_id=entry["referenceId"],
            flags=tuple(entry.get("flags", ())),
            mime_type=entry.get("mimeType"),
            size=entry.get("size"),
        )


@dataclasses.dataclass(frozen=True)
class Certificate:
    """One certificate of a signer's chain, the signer's first.  ``revocation`` is "good",
    "revoked", "unknown" or None when it was not checked."""

    subject: str
    issuer: str
    serial_number: str
    not_before: datetime.datetime
    not_after: datetime.datetime
    trust_anchor: bool
    revocation: str | None

    @classmethod
    def _read(cls, entry):
        return cls(
            subject=entry["subject"],
            issuer=entry["issuer"],
            serial_number=entry["serialNumber"],
            not_before=_time(entry["notBefore"]),
            not_after=_time(entry["notAfter"]),
            trust_anchor=entry["trustAnchor"],
            revocation=entry["revocation"],
        )


@dataclasses.dataclass(frozen=True)
class TimestampReport:
    """A time-stamp of a signature and its own verdict.  ``type`` is "CONTENT", "SIGNATURE",
    "VALIDATION_DATA" or "ARCHIVE"."""

    id: str
    type: str
    time: datetime.datetime | None
    indication: Indication
    sub_indication: str | None
    authority: str
    messages: tuple

    @classmethod
    def _read(cls, entry):
        return cls(
            id=entry["id"],
            type=entry["type"],
            time=_time(entry["time"]),
            indication=_indication(entry["indication"]),
            sub_indication=entry["subIndication"],
            authority=entry["authority"],
            messages=_messages(entry["messages"]),
        )


@dataclasses.dataclass(frozen=True)
class SignatureReport:
    """The verdict on one signature and the facts behind it.

    ``indication`` is an Indication, ``sub_indication`` its reason ("HASH_FAILURE",
    "OUT_OF_BOUNDS_NO_POE", ...) or None, ``level`` what the signature is ("XMLDSig",
    "XAdES-B-B", "XAdES-B-T", ...).  ``signed_by`` is the signer's subject (None for an HMAC
    signature or an unknown signer), ``signing_time`` the time the signature claims and
    ``best_signature_time`` the earliest time it is proven to have existed.
    ``counter_signatures`` are SignatureReports of their own.
    """

    id: str
    indication: Indication
    sub_indication: str | None
    level: str
    hmac: bool
    signed_by: str | None
    signing_time: datetime.datetime | None
    best_signature_time: datetime.datetime | None
    signature_intact: bool
    references_intact: bool
    scope: tuple
    certificate_chain: tuple
    timestamps: tuple
    counter_signatures: tuple
    messages: tuple

    @property
    def passed(self):
        return self.indication == Indication.TOTAL_PASSED

    @classmethod
    def _read(cls, entry):
        return cls(
            id=entry["id"],
            indication=_indication(entry["indication"]),
            sub_indication=entry["subIndication"],
            level=entry["level"],
            hmac=entry["hmac"],
            signed_by=entry["signedBy"],
            signing_time=_time(entry["signingTime"]),
            best_signature_time=_time(entry["bestSignatureTime"]),
            signature_intact=entry["signatureIntact"],
            references_intact=entry["referencesIntact"],
            scope=tuple(Scope._read(item) for item in entry["scope"]),
            certificate_chain=tuple(Certificate._read(item) for item in entry["certificateChain"]),
            timestamps=tuple(TimestampReport._read(item) for item in entry["timestamps"]),
            counter_signatures=tuple(cls._read(item) for item in entry["counterSignatures"]),
            messages=_messages(entry["messages"]),
        )


class Report:
    """What Engine.validate found in a document.

    ``signatures`` holds a SignatureReport per signature (counter-signatures nested in their
    parent's).  ``status`` and ``code`` are what Engine.verify answers for the first signature,
    here without raising, and ``message`` what the engine recorded about it.  ``json`` is the
    engine's JSON report, ``summary`` the lines a person reads, ``validation_time`` the time
    validated at and ``policy`` the policy's name.

    ``xml`` is the ETSI TS 119 102-2 ValidationReport as the engine wrote it (UTF-8 bytes with
    their declaration, as Result.xml), asked of the engine when first read, at the same
    validation time and under the same policy; None when the document holds no signature.
    """

    def __init__(self, text, status, code, message, xml_at):
        document = json.loads(text)
        self.json = text
        self.status = status
        self.code = code
        self.message = message
        self.validation_time = _time(document["validationTime"])
        self.policy = document["policy"]
        self.summary = document["summary"]
        self.signatures = [SignatureReport._read(entry) for entry in document["signatures"]]
        # Called with validation_time for the XML report; none is made of no signature.
        self._xml_at = xml_at if self.signatures else None
        self._xml = None

    def __repr__(self):
        verdicts = ", ".join(str(signature.indication) for signature in self.signatures)
        return f"<notar2.Report code={self.code} [{verdicts}]>"

    @property
    def passed(self):
        """True when the document holds signatures and every one of them passed."""
        return bool(self.signatures) and all(signature.passed for signature in self.signatures)

    @property
    def xml(self):
        if self._xml_at is not None:
            self._xml = self._xml_at(self.validation_time)
            self._xml_at = None
        return self._xml


__all__ = [
    "Certificate",
    "Indication",
    "Message",
    "Report",
    "Scope",
    "SignatureReport",
    "TimestampReport",
]
