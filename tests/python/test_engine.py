"""notar2.Engine over the real libnotar2.so: every request field reaches the engine (what it
signs passes xmlsec1 and its own verification), failures raise the right exception, and a
certificate problem comes back as a Result."""

import ast
import ctypes
import dataclasses
import os
import pathlib
import re
import subprocess
import sys

import pytest

import notar2
from helpers import (
    PASSWORD,
    XADES_NAMESPACE,
    openssl_verify_timestamp,
    pss_verify,
    renamed_object,
    write,
    xmlsec_verify,
)

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]

DOCUMENT = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<root><a>alpha</a><b><b0>beta zero</b0><b1 Id="old">beta one</b1></b><c>gamma</c>'
    "</root>\n"
)


@pytest.fixture
def documents(scratch):
    write(scratch, "notes.txt", "first file\n")
    write(scratch, "report.pdf", "%PDF-1.4 not really\n")
    write(scratch, "doc.xml", DOCUMENT)
    return scratch


@dataclasses.dataclass(frozen=True)
class SignCase:
    name: str
    file_names: object
    options: dict
    hmac: bool
    # xmlsec1 needs Object renamed (enveloping, Object itself not referenced).
    renamed: bool = False
    id_elements: tuple = ()
    # Text the signed document must hold; "{dir}" stands for the test's folder.
    expected: tuple = ()


SIGN_CASES = [
    SignCase(
        "one file detached, relative name",
        "notes.txt",
        {},
        True,
        expected=('URI="file://{dir}/notes.txt"',),
    ),
    SignCase(
        "one file enveloping, path object",
        pathlib.Path("notes.txt"),
        {"sig_type": notar2.SigType.ENVELOPING},
        False,
        renamed=True,
        id_elements=("Object",),
        expected=('<Object Encoding="Base64" Id="data1" MimeType="text/plain"',),
    ),
    SignCase(
        "XML document enveloped",
        "doc.xml",
        {"node_paths": "X;", "sig_type": notar2.SigType.ENVELOPED},
        False,
        expected=("enveloped-signature", 'URI=""'),
    ),
    SignCase(
        "XML element enveloping",
        "doc.xml",
        {"node_paths": "0;X;", "sig_type": notar2.SigType.ENVELOPING},
        True,
        renamed=True,
        id_elements=("root",),
        expected=('<root Id="data1">',),
    ),
    SignCase(
        "XML element detached with its own Id",
        "doc.xml",
        {"node_paths": "1;1;X;", "uri_ids": "fresh;"},
        True,
        id_elements=("b1",),
        expected=('<b1 Id="fresh">', 'URI="#fresh"'),
    ),
    SignCase(
        "three XML elements, one listed Id",
        "doc.xml",
        {"node_paths": "0;X;1;X;2;X;", "uri_ids": "a", "sig_type": 0},
        False,
        id_elements=("a", "b", "c"),
        expected=('<a Id="a">', '<b Id="a1">', '<c Id="a2">'),
    ),
    SignCase(
        "several files enveloping",
        [pathlib.Path("notes.txt"), "report.pdf"],
        {"sig_type": notar2.SigType.ENVELOPING},
        True,
        renamed=True,
        id_elements=("Object",),
        expected=('Id="data1" MimeType="text/plain"', 'Id="data2" MimeType="application/pdf"'),
    ),
    SignCase(
        "several files detached",
        ("notes.txt", "{dir}/report.pdf"),
        {},
        False,
        expected=('URI="file://{dir}/notes.txt"', 'URI="file://{dir}/report.pdf"'),
    ),
    SignCase(
        "a list in one string",
        "notes.txt;report.pdf",
        {"show_dialog": True},
        True,
        expected=('URI="file://{dir}/notes.txt"', 'URI="file://{dir}/report.pdf"'),
    ),
    SignCase(
        "signature id carried",
        "notes.txt",
        {"signature_id": "sig-7", "check_crl": False},
        True,
    ),
]


def _expand(value, folder):
    if isinstance(value, str):
        return value.replace("{dir}", str(folder))
    if isinstance(value, (list, tuple)):
        return type(value)(_expand(item, folder) for item in value)
    return value


def _tampered(xml):
    """`xml` with the first character of its signature value changed."""
    at = xml.index(b"<ds:SignatureValue>") + len(b"<ds:SignatureValue>")
    return xml[:at] + (b"B" if xml[at : at + 1] == b"A" else b"A") + xml[at + 1 :]


@pytest.mark.parametrize("case", SIGN_CASES, ids=lambda case: case.name)
def test_sign_passes_every_field_to_the_engine(case, engine, documents, signer, hmac_key):
    password = PASSWORD if case.hmac else None
    result = engine.sign(
        _expand(case.file_names, documents), hmac_password=password, **case.options
    )
    assert isinstance(result, notar2.Result)
    assert (result.code, result.ok, result.status) == (1, True, "XXXX" if case.hmac else "11XX")
    text = result.xml.decode("utf-8")
    for expected in case.expected:
        assert _expand(expected, documents) in text
    assert ("xmldsig#hmac-sha1" if case.hmac else "xmldsig#rsa-sha1") in text

    checked = renamed_object(result.xml) if case.renamed else result.xml
    keys = (
        {"hmac_key": hmac_key}
        if case.hmac
        else {"trusted": documents / "root.pem", "untrusted": documents / "intermediate.pem"}
    )
    code, output = xmlsec_verify(
        write(documents, "checked.xml", checked), id_elements=case.id_elements, **keys
    )
    assert code == 0, output
    code, output = xmlsec_verify(
        write(documents, "changed.xml", _tampered(checked)), id_elements=case.id_elements, **keys
    )
    assert code != 0, "a changed signature verified"

    signed = write(documents, "signed.xml", result.xml)
    verdict = engine.verify(signed.name, hmac_password=password)
    assert (verdict.code, verdict.xml, verdict.status) == (1, None, "XX1X" if case.hmac else "111X")


DIGEST_CASES = [
    # digest as given, HMAC key, signature method, reference digest
    ("sha256", True, "xmldsig-more#hmac-sha256", "xmlenc#sha256"),
    ("SHA512", True, "xmldsig-more#hmac-sha512", "xmlenc#sha512"),
    (notar2.Digest.SHA256, False, "xmldsig-more#rsa-sha256", "xmlenc#sha256"),
    (notar2.Digest.SHA384, False, "xmldsig-more#rsa-sha384", "xmldsig-more#sha384"),
]


@pytest.mark.parametrize(
    "digest, hmac, method, reference", DIGEST_CASES, ids=[str(row[0]) for row in DIGEST_CASES]
)
def test_sign_with_a_sha2_digest(
    digest, hmac, method, reference, engine, documents, signer, hmac_key
):
    password = PASSWORD if hmac else None
    result = engine.sign(
        "doc.xml",
        node_paths="0;X;",
        sig_type=notar2.SigType.ENVELOPED,
        hmac_password=password,
        digest=digest,
    )
    assert (result.code, result.status) == (1, "XXXX" if hmac else "11XX")
    text = result.xml.decode("utf-8")
    assert f'<ds:SignatureMethod Algorithm="http://www.w3.org/2001/04/{method}"/>' in text
    assert f'<ds:DigestMethod Algorithm="http://www.w3.org/2001/04/{reference}"/>' in text
    assert "sha1" not in text

    keys = (
        {"hmac_key": hmac_key}
        if hmac
        else {"trusted": documents / "root.pem", "untrusted": documents / "intermediate.pem"}
    )
    signed = write(documents, "signed.xml", result.xml)
    code, output = xmlsec_verify(signed, id_elements=("a",), **keys)
    assert code == 0, output
    code, output = xmlsec_verify(
        write(documents, "changed.xml", _tampered(result.xml)), id_elements=("a",), **keys
    )
    assert code != 0, "a changed signature verified"
    verdict = engine.verify(signed.name, hmac_password=password)
    assert verdict.code == 1
    with pytest.raises(notar2.InvalidSignatureError if hmac else notar2.EngineError):
        engine.verify("changed.xml", hmac_password=password)


def test_sha1_is_what_sign_makes(engine, documents):
    # HMAC signatures are deterministic: the same request gives the same bytes.
    plain = engine.sign("notes.txt", hmac_password=PASSWORD).xml
    assert b"xmldsig#hmac-sha1" in plain
    for digest in ("sha1", "SHA1", notar2.Digest.SHA1, "", None):
        assert engine.sign("notes.txt", hmac_password=PASSWORD, digest=digest).xml == plain


@pytest.mark.parametrize(
    "digest, error", [(256, TypeError), (b"sha256", TypeError), ("sha256\x00", ValueError)]
)
def test_a_digest_of_the_wrong_kind_fails_before_the_engine(digest, error, engine, documents):
    with pytest.raises(error):
        engine.sign("notes.txt", hmac_password="p", digest=digest)


def test_an_unknown_digest_is_refused(engine, documents):
    with pytest.raises(notar2.UnsupportedOptionError) as raised:
        engine.sign("notes.txt", hmac_password="p", digest="md5")
    error = raised.value
    assert isinstance(error, notar2.RequestRefusedError)
    assert (error.code, error.text, error.message, error.status) == (
        -48,
        "Unsupported signing option",
        "",
        None,
    )


SCHEME_CASES = [
    # scheme as given, digest, signature method
    ("pss", "sha256", "2007/05/xmldsig-more#sha256-rsa-MGF1"),
    (notar2.SignatureScheme.PSS, notar2.Digest.SHA512, "2007/05/xmldsig-more#sha512-rsa-MGF1"),
    ("PKCS1", "sha256", "2001/04/xmldsig-more#rsa-sha256"),
]


@pytest.mark.parametrize(
    "scheme, digest, method", SCHEME_CASES, ids=[str(row[0]) for row in SCHEME_CASES]
)
def test_sign_with_a_signature_scheme(scheme, digest, method, engine, documents, signer):
    result = engine.sign(
        "doc.xml",
        node_paths="0;X;",
        sig_type=notar2.SigType.ENVELOPED,
        digest=digest,
        signature_scheme=scheme,
    )
    assert (result.code, result.status) == (1, "11XX")
    assert f'<ds:SignatureMethod Algorithm="http://www.w3.org/{method}"/>' in result.xml.decode()

    signed = write(documents, "signed.xml", result.xml)
    changed = write(documents, "changed.xml", _tampered(result.xml))
    if "MGF1" in method:
        certificate = write(documents, "signer.pem", signer.pem())
        assert pss_verify(signed, certificate)[0] == 0
        assert pss_verify(changed, certificate)[0] == 1
    else:
        keys = {"trusted": documents / "root.pem", "untrusted": documents / "intermediate.pem"}
        assert xmlsec_verify(signed, id_elements=("a",), **keys)[0] == 0
    assert engine.verify(signed.name).code == 1
    with pytest.raises(notar2.InvalidSignatureError):
        engine.verify(changed.name)


def test_signature_scheme_refusals(engine, documents, signer):
    cases = [
        ({"hmac_password": PASSWORD, "signature_scheme": "pss"}, notar2.UnsupportedOptionError),
        ({"signature_scheme": "pss-sha256"}, notar2.UnsupportedOptionError),
        ({"signature_scheme": 1}, TypeError),
        ({"signature_scheme": "pss\x00"}, ValueError),
    ]
    for options, kind in cases:
        with pytest.raises(kind) as raised:
            engine.sign("notes.txt", **options)
        if kind is notar2.UnsupportedOptionError:
            assert raised.value.code == -48, options


@pytest.mark.parametrize("profile, stamped", [(notar2.Profile.XADES_B, False), ("XAdES-T", True)])
def test_sign_xades(profile, stamped, engine, documents, signer, timestamping):
    result = engine.sign(
        "doc.xml",
        node_paths="0;X;",
        sig_type=notar2.SigType.ENVELOPED,
        digest="sha256",
        profile=profile,
        timestamp_url=timestamping.url if stamped else None,
    )
    assert result.code == 1
    text = result.xml.decode("utf-8")
    assert f'xmlns:xades="{XADES_NAMESPACE}"' in text or f'"{XADES_NAMESPACE}"' in text
    assert ("SignatureTimeStamp" in text) == stamped

    signed = write(documents, "signed.xml", result.xml)
    code, output = xmlsec_verify(
        signed,
        id_elements=("a", f"{XADES_NAMESPACE}:SignedProperties"),
        trusted=documents / "root.pem",
        untrusted=documents / "intermediate.pem",
    )
    assert code == 0, output
    if stamped:
        code, output = openssl_verify_timestamp(
            signed, trusted=documents / "root.pem", untrusted=timestamping.untrusted
        )
        assert code == 0 and "Verification: OK" in output, output
    assert engine.verify(signed.name).code == 1


def test_xades_refusals(engine, documents, signer):
    cases = [
        ({"hmac_password": PASSWORD, "profile": "xades-b"}, notar2.XadesError, -53),
        ({"profile": notar2.Profile.XADES_T}, notar2.TimestampError, -54),
        # Nothing answers on the discard port.
        (
            {"profile": "xades-t", "timestamp_url": "http://127.0.0.1:9/tsa"},
            notar2.TimestampAuthorityError,
            -55,
        ),
        ({"profile": "xades-x"}, notar2.UnsupportedOptionError, -48),
    ]
    for options, kind, code in cases:
        with pytest.raises(kind) as raised:
            engine.sign("doc.xml", node_paths="0;X;", sig_type=notar2.SigType.ENVELOPED,
                        **options)
        assert raised.value.code == code, options


def test_options_record_versions():
    pointer = ctypes.sizeof(ctypes.c_char_p)
    v1 = notar2._capi.OPTIONS_V1_SIZE
    v2 = notar2._capi.OPTIONS_V2_SIZE
    assert (v1, v2) == (2 * pointer, 4 * pointer)
    assert notar2._capi.NOTAR_OPTIONS(digestAlgorithm=b"sha256").cbSize == v1
    assert notar2._capi.NOTAR_OPTIONS(profile=b"xades-b").cbSize == v2
    assert notar2._capi.NOTAR_OPTIONS(timestampUrl=b"http://t/").cbSize == v2
    assert notar2._capi.OPTIONS_V4_SIZE == 7 * pointer
    assert notar2._capi.NOTAR_OPTIONS(signatureScheme=b"pss").cbSize == 7 * pointer


@pytest.mark.parametrize(
    "profile, error", [(1, TypeError), (b"xades-b", TypeError), ("xades-b\x00", ValueError)]
)
def test_a_profile_of_the_wrong_kind_fails_before_the_engine(profile, error, engine, documents):
    with pytest.raises(error):
        engine.sign("notes.txt", profile=profile)


def test_incomplete_chain_comes_back_as_a_result(engine, documents, hierarchy, monkeypatch):
    import pki

    store = pki.Store(documents / "store")
    store.install(hierarchy, intermediate=False)
    certificate = hierarchy.issue("Python Signer Without Chain")
    store.add_to_my(certificate, "signer")
    monkeypatch.setenv("NOTAR2_CERT", certificate.thumbprint())

    result = engine.sign("notes.txt")
    assert (result.code, result.ok, result.status) == (-22, False, "10XX")
    assert result.text == notar2.RESULT_TEXTS[-22] == "The certificate chain is not complete."
    # The signature itself is whole: with the chain given, xmlsec1 accepts it.
    write(documents, "root.pem", hierarchy.root.pem())
    write(documents, "intermediate.pem", hierarchy.intermediate.pem())
    code, output = xmlsec_verify(
        write(documents, "signed.xml", result.xml),
        trusted=documents / "root.pem",
        untrusted=documents / "intermediate.pem",
    )
    assert code == 0, output


def _signed_with_password(engine, folder):
    return write(folder, "signed.xml", engine.sign("notes.txt", hmac_password=PASSWORD).xml)


FAILURES = [
    # name, call, exception, code, text in the engine's message
    ("doubled backslash", lambda e, d: e.sign("a\\\\b.txt", hmac_password="p"),
     notar2.RequestRefusedError, -44, None),
    ("detached signature of the root",
     lambda e, d: e.sign("doc.xml", node_paths="X;", hmac_password="p"),
     notar2.RequestRefusedError, -45, None),
    ("unknown signature type", lambda e, d: e.sign("notes.txt", sig_type=7, hmac_password="p"),
     notar2.RequestRefusedError, -46, None),
    ("XML document without node paths",
     lambda e, d: e.sign("doc.xml", sig_type=notar2.SigType.ENVELOPED, hmac_password="p"),
     notar2.RequestRefusedError, -47, None),
    ("missing XML document",
     lambda e, d: e.sign("gone.xml", node_paths="X;", sig_type=1, hmac_password="p"),
     notar2.DocumentError, -7, "gone.xml"),
    ("missing signature document", lambda e, d: e.verify("gone.xml"),
     notar2.DocumentError, -7, "gone.xml"),
    ("no certificate chosen", lambda e, d: e.sign("notes.txt"),
     notar2.SigningKeyError, -3, None),
    ("wrong password", lambda e, d: e.verify(_signed_with_password(e, d), hmac_password="wrong"),
     notar2.InvalidSignatureError, -12, None),
    ("password missing", lambda e, d: e.verify(_signed_with_password(e, d)),
     notar2.PasswordMissingError, -43, None),
]


@pytest.mark.parametrize(
    "name, call, kind, code, message", FAILURES, ids=[row[0] for row in FAILURES]
)
def test_failures_raise_by_kind(name, call, kind, code, message, engine, documents):
    with pytest.raises(kind) as raised:
        call(engine, documents)
    error = raised.value
    assert isinstance(error, notar2.EngineError)
    assert error.code == code
    assert error.text == notar2.result_text(code)
    assert error.text in str(error) and str(code) in str(error)
    if message is not None:
        assert message in error.message


def test_a_refusal_carries_no_earlier_message(engine, documents):
    with pytest.raises(notar2.DocumentError) as first:
        engine.verify("gone.xml")
    assert "gone.xml" in first.value.message
    with pytest.raises(notar2.RequestRefusedError) as refused:
        engine.sign("notes.txt", sig_type=9, hmac_password="p")
    assert refused.value.message == ""


@pytest.mark.parametrize(
    "file_names, error",
    [
        (42, TypeError),
        (None, TypeError),
        (b"notes.txt", TypeError),
        ([42], TypeError),
        ({"notes.txt"}, TypeError),
        ([], ValueError),
        (["a;b.txt"], ValueError),
    ],
    ids=["int", "None", "bytes", "list of int", "set", "empty list", "';' in a list entry"],
)
def test_wrong_file_names_fail_before_the_engine(file_names, error, engine, documents):
    with pytest.raises(error):
        engine.sign(file_names, hmac_password="p")


def test_a_result_is_no_file_name(engine, documents):
    result = engine.sign("notes.txt", hmac_password="p")
    with pytest.raises(TypeError):
        engine.sign(result, hmac_password="p")
    with pytest.raises(TypeError):
        engine.verify(result)


@pytest.mark.parametrize(
    "names, expected",
    [
        ("notes.txt", "{dir}/notes.txt"),
        ("sub/../notes.txt;", "{dir}/notes.txt;"),
        ("/abs/a.txt;rel.txt", "/abs/a.txt;{dir}/rel.txt"),
        ([pathlib.Path("a"), "/b"], "{dir}/a;/b"),
        ("http://example.invalid/a;b", "http://example.invalid/a;b"),
        ("https://example.invalid/x", "https://example.invalid/x"),
        ("ftp://example.invalid/x", "ftp://example.invalid/x"),
        ("\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt"),
    ],
)
def test_file_names_are_made_absolute(names, expected, scratch):
    assert notar2.engine.file_list(names) == _expand(expected, os.getcwd())


def test_version(engine):
    assert engine.version.startswith("Notar 2.0 ")
    assert not engine.version.endswith(("\r", "\n"))
    assert os.path.samefile(engine.library_path, os.environ["NOTAR2_LIBRARY"])


@pytest.mark.parametrize("kind", ["missing file", "not a library", "library without the exports"])
def test_engine_not_found(kind, scratch, monkeypatch):
    if kind == "missing file":
        library = scratch / "nowhere" / "libnotar2.so"
    elif kind == "not a library":
        library = write(scratch, "libnotar2.so", "not an ELF file")
    else:
        library = pathlib.Path(os.environ["NOTAR2_SERVER"])
    monkeypatch.setenv("NOTAR2_LIBRARY", str(library))
    with pytest.raises(notar2.EngineNotFoundError) as raised:
        notar2.Engine()
    assert isinstance(raised.value, notar2.EngineError)
    assert raised.value.code is None
    assert str(library) in str(raised.value) and "NOTAR2_LIBRARY" in str(raised.value)
    # An explicit library argument is tried alone, too.
    monkeypatch.delenv("NOTAR2_LIBRARY")
    with pytest.raises(notar2.EngineNotFoundError, match=re.escape(str(library))):
        notar2.Engine(library=library)


def test_module_prints_the_version(scratch):
    run = subprocess.run(
        [sys.executable, "-m", "notar2", "--version"], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    version, where = run.stdout.splitlines()
    assert version.startswith("Notar 2.0 ")
    assert os.path.samefile(where.removeprefix("library: "), os.environ["NOTAR2_LIBRARY"])

    missing = dict(os.environ, NOTAR2_LIBRARY=str(scratch / "none" / "libnotar2.so"))
    run = subprocess.run(
        [sys.executable, "-m", "notar2", "--version"],
        capture_output=True,
        text=True,
        env=missing,
        check=False,
    )
    assert run.returncode == 1
    assert "none/libnotar2.so" in run.stderr and run.stdout == ""


def _cpp_result_texts():
    """The shared table as common/src/ResultTexts.cpp has it."""
    source = (SOURCE_DIR / "common" / "src" / "ResultTexts.cpp").read_text()
    table = source[source.index("kTexts[] = {") : source.index("};", source.index("kTexts[]"))]
    rows = re.findall(r'\{\s*(-?\d+)\s*,((?:\s*"(?:[^"\\]|\\.)*")+)\s*\}', table)
    literal = r'"(?:[^"\\]|\\.)*"'
    return {
        int(code): "".join(ast.literal_eval(part) for part in re.findall(literal, text))
        for code, text in rows
    }


def test_result_texts_match_the_shared_table():
    cpp = _cpp_result_texts()
    assert len(cpp) > 40
    assert notar2.RESULT_TEXTS == cpp
    assert notar2.result_text(1) == notar2.result_text(-41) == "None"
    checks = [code for code in range(-50, 2) if notar2.is_certificate_check_code(code)]
    assert checks == list(range(-40, -12))


@pytest.mark.parametrize(
    "code, kind",
    [
        (-49, notar2.WrongPinError),
        (-50, notar2.PinLockedError),
        (-51, notar2.TokenRemovedError),
        (-52, notar2.TokenRefusedKeyError),
    ],
)
def test_token_failures_are_token_errors(code, kind):
    error = notar2.errors.error_for(code, "one attempt left")
    assert type(error) is kind and isinstance(error, notar2.TokenError)
    assert error.text == notar2.result_text(code) != "None"
    assert str(error) == f"{error.text} (code {code}): one attempt left"


@pytest.mark.parametrize(
    "code, kind",
    [(-53, notar2.XadesError), (-54, notar2.TimestampError)]
    + [(code, notar2.TimestampAuthorityError) for code in (-55, -56, -57)]
    + [(code, notar2.XadesError) for code in (-58, -59, -60, -61)]
    + [(code, notar2.InvalidTimestampError) for code in (-62, -63)],
)
def test_xades_failures_are_xades_errors(code, kind):
    error = notar2.errors.error_for(code)
    assert type(error) is kind and isinstance(error, notar2.XadesError)
    assert error.text == notar2.result_text(code) != "None"

