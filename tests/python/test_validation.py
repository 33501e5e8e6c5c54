"""Engine.validate over the real libnotar2.so and signatures it makes with the test PKI: each
situation gets its indication, a finding never raises, a refused request does, and the XML
report is one the published schema accepts."""

import ctypes
import dataclasses
import datetime
import json
import pathlib
import subprocess

import pytest
from lxml import etree

import notar2
from helpers import write

SCHEMA = pathlib.Path(__file__).resolve().parents[1] / "schemas" / "1910202xmlSchema.xsd"
REPORT_NAMESPACE = "http://uri.etsi.org/19102/v1.4.1#"

DOCUMENT = "<invoice><lines>alpha</lines><total>42</total></invoice>\n"
TWO_YEARS = datetime.timedelta(days=730)


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


@pytest.fixture
def signed(engine, scratch, signer):
    """The invoice signed enveloped with RSA-SHA256, a plain XML signature, as signed.xml."""
    write(scratch, "invoice.xml", DOCUMENT)
    result = engine.sign("invoice.xml", node_paths="X;", sig_type=notar2.SigType.ENVELOPED,
                         digest=notar2.Digest.SHA256)
    return write(scratch, "signed.xml", result.xml)


def _changed(path):
    return write(path.parent, "changed.xml",
                 path.read_bytes().replace(b"<total>42</total>", b"<total>4200</total>"))


@dataclasses.dataclass(frozen=True)
class Situation:
    name: str
    document: object  # the signed document's path -> the path to validate
    at: object  # None, or a function of now giving `at`
    indication: notar2.Indication
    sub_indication: str | None
    intact: bool


SITUATIONS = [
    Situation("a fresh SHA-256 signature", lambda path: path, None,
              notar2.Indication.TOTAL_PASSED, None, True),
    Situation("the document changed", _changed, None,
              notar2.Indication.TOTAL_FAILED, "HASH_FAILURE", False),
    Situation("two years later, as a datetime", lambda path: path, lambda now: now + TWO_YEARS,
              notar2.Indication.INDETERMINATE, "OUT_OF_BOUNDS_NO_POE", True),
    Situation("two years later, as text", lambda path: path,
              lambda now: (now + TWO_YEARS).strftime("%Y-%m-%dT%H:%M:%SZ"),
              notar2.Indication.INDETERMINATE, "OUT_OF_BOUNDS_NO_POE", True),
]


@pytest.mark.parametrize("case", SITUATIONS, ids=lambda case: case.name)
def test_each_situation_gets_its_indication(case, engine, signed):
    report = engine.validate(case.document(signed), at=case.at(_now()) if case.at else None)
    assert isinstance(report, notar2.Report)
    assert len(report.signatures) == 1, report.json
    signature = report.signatures[0]
    assert isinstance(signature, notar2.SignatureReport)
    assert signature.indication is case.indication, report.json
    assert signature.sub_indication == case.sub_indication, report.json
    assert signature.signature_intact is case.intact
    assert signature.passed is (case.indication is notar2.Indication.TOTAL_PASSED)
    assert report.passed is signature.passed
    assert signature.level == "XMLDSig"
    assert "Python Signer" in signature.signed_by
    assert signature.signing_time is None  # a plain signature claims none
    assert signature.counter_signatures == () and signature.timestamps == ()
    assert [scope.type for scope in signature.scope] == ["FULL"]
    assert signature.certificate_chain[0].subject == signature.signed_by
    assert signature.certificate_chain[-1].trust_anchor
    # The JSON text is the engine's, and the summary rides along in it.
    document = json.loads(report.json)
    assert document["signatures"][0]["indication"] == case.indication.value
    assert report.summary == document["summary"] and report.summary
    if not case.intact:
        assert any(message.level == "error" for message in signature.messages)


def test_a_finding_keeps_what_verify_answers(engine, signed):
    changed = _changed(signed)
    report = engine.validate(changed)
    with pytest.raises(notar2.InvalidSignatureError) as raised:
        engine.verify(changed)
    assert (report.code, report.status) == (raised.value.code, raised.value.status)
    fresh = engine.validate(signed)
    verified = engine.verify(signed)
    assert (fresh.code, fresh.status) == (verified.code, verified.status)


def test_the_validation_time_is_the_one_asked_for(engine, signed):
    at = datetime.datetime(2027, 3, 1, 12, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=2)))
    report = engine.validate(signed, at=at)
    assert report.validation_time == at
    assert report.validation_time.utcoffset() == datetime.timedelta(0)


def test_the_xml_report_passes_the_schema(engine, signed):
    report = engine.validate(signed)
    assert isinstance(report.xml, bytes)
    root = etree.fromstring(report.xml)
    assert root.tag == f"{{{REPORT_NAMESPACE}}}ValidationReport"
    schema = etree.XMLSchema(etree.parse(str(SCHEMA)))
    assert schema.validate(root), schema.error_log
    assert report.xml is report.xml  # asked of the engine once


def test_a_document_without_signatures(engine, scratch):
    plain = write(scratch, "plain.xml", DOCUMENT)
    report = engine.validate(plain)
    assert report.signatures == []
    assert report.xml is None
    assert not report.passed
    assert report.code == -9


@pytest.fixture
def policies(scratch):
    write(scratch, "broken.json", "{ not json")
    return scratch


REFUSALS = [
    # policy file, at, the engine's reason ("{dir}": the test's folder)
    ("missing.json", None, 'The policy file "{dir}/missing.json" cannot be opened.'),
    ("broken.json", None, "The policy is not JSON (line 1)."),
    (None, "2026-12-18T09:30:00", 'The validation time "2026-12-18T09:30:00" is not a time'),
]


@pytest.mark.parametrize("policy, at, reason", REFUSALS, ids=[row[2][:24] for row in REFUSALS])
def test_a_refused_request_raises_with_the_engine_reason(policy, at, reason, engine, signed,
                                                         policies):
    # A relative name, in the test's folder, reaches the engine made absolute.
    with pytest.raises(notar2.UnsupportedOptionError) as raised:
        engine.validate(signed, policy=policy, at=at)
    assert raised.value.code == -48
    assert raised.value.status is None
    assert reason.replace("{dir}", str(policies)) in raised.value.message


def test_a_missing_document_raises(engine, scratch):
    with pytest.raises(notar2.DocumentError) as raised:
        engine.validate(scratch / "nowhere.xml")
    assert raised.value.code == -7


@pytest.mark.parametrize(
    "at, error",
    [
        (datetime.datetime(2027, 1, 1), ValueError),  # naive: no moment
        (1767225600, TypeError),
        ("2027-01-01T00:00:00Z\0", ValueError),
    ],
    ids=["naive datetime", "number", "NUL"],
)
def test_a_time_of_the_wrong_kind_fails_before_the_engine(at, error, engine, signed):
    with pytest.raises(error):
        engine.validate(signed, at=at)


def test_options_record_version_5():
    pointer = ctypes.sizeof(ctypes.c_char_p)
    assert notar2._capi.OPTIONS_V5_SIZE == 10 * pointer
    for field in ("reportFormat", "validationTime", "policyFile"):
        assert notar2._capi.NOTAR_OPTIONS(**{field: b"x"}).cbSize == 10 * pointer
    assert notar2._capi.NOTAR_OPTIONS(signatureScheme=b"pss").cbSize == 7 * pointer


# An engine as it was before validateWithOptions: the other exports only.
_OLDER_ENGINE = r"""
#include <stdint.h>
#include <string.h>
typedef struct { const char* a; const char* b; int32_t c; unsigned char d, e;
                 const char* f; const char* g; const char* h; } Prop;
typedef struct { char* xml; char* status; int32_t error; } Result;
Result sign(Prop p) { Result r = {0, 0, -44}; (void)p; return r; }
Result verifySignature(Prop p) { Result r = {0, 0, -44}; (void)p; return r; }
void FreeString(char* s) { (void)s; }
void getVersion(char* b) { strcpy(b, "Notar 2.0 older\r\n"); }
int _Z11getErrorMsgPc(char* b) { b[0] = 0; return 1; }
"""


def test_an_engine_without_validation_says_so(scratch, signed):
    source = write(scratch, "older.c", _OLDER_ENGINE)
    library = scratch / "libnotar2.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    older = notar2.Engine(library=library)
    with pytest.raises(notar2.UnsupportedOptionError, match="validateWithOptions"):
        older.validate(signed)


class _Stop(Exception):
    pass


def _raise(done, total, phase):
    raise _Stop


@pytest.mark.parametrize(
    "progress, error",
    [(lambda done, total, phase: True, notar2.CancelledError), (_raise, _Stop)],
    ids=["a true answer", "an exception"],
)
def test_progress_cancels_a_validation(progress, error, engine, signed):
    with pytest.raises(error):
        engine.validate(signed, progress=progress)
    seen = []
    report = engine.validate(signed, progress=lambda *call: seen.append(call))
    assert report.passed and seen
    assert all(isinstance(phase, notar2.Phase) for _, _, phase in seen)
