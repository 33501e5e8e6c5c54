"""notar2.automation.Dispatch over the real automation runtime and server: registered with
notar2-regsvr in the test's registry, created by ProgID and driven by member names."""

import copy
import datetime
import gc
import json
import os
import pickle
import shutil
import subprocess
import sys
import textwrap
import threading

import pytest
from lxml import etree

import notar2
from helpers import PASSWORD, pss_verify, write, xmlsec_verify
from notar2.automation import AutomationError, Dispatch, UnknownNameError, free_unused_libraries

S_FALSE = 0x00000001
E_POINTER = 0x80004003
E_INVALIDARG = 0x80070057
CO_E_CLASSSTRING = 0x800401F3
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_OVERFLOW = 0x8002000A
DISP_E_BADPARAMCOUNT = 0x8002000E


@pytest.fixture
def notar(registered_server, scratch, hmac_key):
    write(scratch, "order.xml", "<order><item>one</item><item>two</item></order>")
    write(scratch, "notes.txt", "notes to sign\n")
    with Dispatch("Notar2COM.Notar") as notar:
        yield notar


def _server_loaded():
    with open("/proc/self/maps") as maps:
        return any(line.rstrip().endswith("/libnotar2com.so") for line in maps)


def test_signs_and_verifies_through_odd_case_names(notar, scratch, hmac_key):
    assert notar.Version.startswith("Notar 2.0 ")
    prop = notar.createPROPobject()
    prop.CFILENAMES = str(scratch / "order.xml")  # first: it clears the other texts
    prop.xmlnodepaths = "0;X;"
    prop.SigType = notar2.SigType.ENVELOPED
    prop.HmacPassword = PASSWORD
    prop.bShowDlg = False
    assert (prop.cFileNames, prop.sigtype, prop.XMLNODEPATHS) == (
        str(scratch / "order.xml"),
        1,
        "0;X;",
    )

    res = notar.SIGN(prop)
    assert (res.Error, res.STATUS) == (1, "XXXX")
    assert isinstance(res.Error, int) and isinstance(res.xml, str)
    signed = write(scratch, "signed.xml", res.XML)
    code, output = xmlsec_verify(signed, hmac_key=hmac_key, id_elements=["item"])
    assert code == 0, output

    check = notar.CreatePropObject()
    check.cfilenames = str(signed)
    check.hmacpassword = PASSWORD
    verdict = notar.verify(check)
    assert (verdict.error, verdict.status, verdict.xml) == (1, "XX1X", "")

    check.hmacPassword = "wrong"
    assert notar.Verify(check).error == -12


def test_digest_algorithm_by_name(notar, scratch, signer):
    prop = notar.CreatePropObject()
    prop.digestAlgorithm = "sha256"
    prop.cFileNames = str(scratch / "order.xml")  # leaves the digest as it is
    prop.xmlNodePaths = "0;X;"
    prop.sigType = notar2.SigType.ENVELOPED
    assert prop.DigestAlgorithm == "sha256"

    res = notar.Sign(prop)
    assert (res.error, res.status) == (1, "11XX")
    assert "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256" in res.xml
    assert "http://www.w3.org/2001/04/xmlenc#sha256" in res.xml
    assert "sha1" not in res.xml
    signed = write(scratch, "signed.xml", res.xml)
    code, output = xmlsec_verify(
        signed,
        trusted=scratch / "root.pem",
        untrusted=scratch / "intermediate.pem",
        id_elements=["item"],
    )
    assert code == 0, output
    check = notar.CreatePropObject()
    check.cFileNames = str(signed)
    assert notar.Verify(check).error == 1

    prop.DigestAlgorithm = "whirlpool"
    refused = notar.Sign(prop)
    assert (refused.error, refused.status, refused.xml) == (-48, "", "")


def test_signature_scheme_by_name(notar, scratch, signer):
    prop = notar.CreatePropObject()
    prop.signatureScheme = "pss"
    prop.DigestAlgorithm = "sha384"
    prop.cFileNames = str(scratch / "order.xml")  # leaves the scheme as it is
    prop.xmlNodePaths = "0;X;"
    prop.sigType = notar2.SigType.ENVELOPED
    assert prop.SignatureScheme == "pss"

    res = notar.Sign(prop)
    assert (res.error, res.status) == (1, "11XX")
    assert "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1" in res.xml
    signed = write(scratch, "signed.xml", res.xml)
    code, output = pss_verify(signed, write(scratch, "signer.pem", signer.pem()))
    assert code == 0, output
    check = notar.CreatePropObject()
    check.cFileNames = str(signed)
    assert notar.Verify(check).error == 1

    prop.SignatureScheme = "pss-sha384"
    refused = notar.Sign(prop)
    assert (refused.error, refused.status, refused.xml) == (-48, "", "")


def test_validate_by_name(notar, scratch, signer):
    prop = notar.CreatePropObject()
    prop.DigestAlgorithm = "sha256"
    prop.cFileNames = str(scratch / "order.xml")
    prop.xmlNodePaths = "X;"
    prop.sigType = notar2.SigType.ENVELOPED
    signed = write(scratch, "signed.xml", notar.Sign(prop).xml)

    check = notar.CreatePropObject()
    check.reportFormat = "JSON"
    check.cFileNames = str(signed)  # leaves the validation options as they are
    verified = notar.Verify(check)
    res = notar.validate(check)
    assert (res.error, res.status) == (verified.error, verified.status) == (1, "111X")
    assert json.loads(res.xml)["signatures"][0]["indication"] == "TOTAL-PASSED"

    # Two years on, the signer's certificate has expired and nothing proves the time before.
    later = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=730)
    check.ValidationTime = later.strftime("%Y-%m-%dT%H:%M:%SZ")
    later = json.loads(notar.Validate(check).xml)["signatures"][0]
    assert (later["indication"], later["subIndication"]) == (
        "INDETERMINATE",
        "OUT_OF_BOUNDS_NO_POE",
    )

    check.reportformat = ""
    check.validationTime = ""
    report = etree.fromstring(notar.Validate(check).xml.encode("utf-8"))
    assert report.tag == "{http://uri.etsi.org/19102/v1.4.1#}ValidationReport"

    check.PolicyFile = str(scratch / "missing.json")
    refused = notar.Validate(check)
    assert (refused.error, refused.status, refused.xml) == (-48, "", "")


@pytest.mark.parametrize("progid", ["Notar2COM.Notar", "notar2com.notar", "NOTAR2COM.NOTAR.1"])
def test_progids_in_any_case(progid, registered_server):
    with Dispatch(progid) as notar:
        assert notar.version.startswith("Notar 2.0 ")


def test_a_result_where_a_prop_belongs(notar, scratch):
    prop = notar.CreatePropObject()
    prop.cFileNames = str(scratch / "notes.txt")
    prop.hmacPassword = PASSWORD
    result = notar.Sign(prop)
    assert result.error == 1
    for wrong in (result, notar, "text", 5):
        with pytest.raises(AutomationError) as raised:
            notar.Sign(wrong)
        assert raised.value.hresult == DISP_E_TYPEMISMATCH
    with pytest.raises(TypeError):
        notar2.Engine().sign(result, hmac_password=PASSWORD)
    # The objects are intact after the refusals.
    assert notar.Sign(prop).error == 1


def _closed_result(notar, scratch):
    prop = notar.CreatePropObject()
    prop.cFileNames = str(scratch / "notes.txt")
    prop.hmacPassword = PASSWORD
    result = notar.Sign(prop)
    result.close()
    result.close()  # twice is harmless
    assert result.closed
    return result.xml


def _prop(notar):
    return notar.CreatePropObject()


def _put(name, value):
    def put(notar, scratch):
        setattr(_prop(notar), name, value)

    return put


BAD_INPUT = [
    ("unregistered ProgID", lambda n, s: Dispatch("Notar2COM.Nothing"), CO_E_CLASSSTRING),
    ("empty ProgID", lambda n, s: Dispatch(""), CO_E_CLASSSTRING),
    ("text for a number", _put("sigType", "abc"), DISP_E_TYPEMISMATCH),
    ("number too large for the property", _put("sigType", 100000), DISP_E_OVERFLOW),
    ("number too large for 32 bits", _put("sigType", 2**40), DISP_E_OVERFLOW),
    ("a float", _put("cFileNames", 2.5), DISP_E_TYPEMISMATCH),
    ("closed Result", _closed_result, E_POINTER),
    ("Dispatch of a number", lambda n, s: Dispatch(0x1234), E_INVALIDARG),
    ("Dispatch of an engine Result", lambda n, s: Dispatch(notar2.Result(b"", "", 1)),
     E_INVALIDARG),
    ("Dispatch of nothing", lambda n, s: Dispatch(None), E_POINTER),
    ("unknown member", lambda n, s: n.NoSuchMember, DISP_E_UNKNOWNNAME),
    ("unknown member put", _put("NoSuchMember", 1), DISP_E_UNKNOWNNAME),
    ("too few arguments", lambda n, s: n.Sign(), DISP_E_BADPARAMCOUNT),
    ("too many arguments", lambda n, s: n.CreatePropObject(1), DISP_E_BADPARAMCOUNT),
]


@pytest.mark.parametrize("name, call, hresult", BAD_INPUT, ids=[row[0] for row in BAD_INPUT])
def test_bad_input_raises_with_the_hresult(name, call, hresult, notar, scratch):
    with pytest.raises(AutomationError) as raised:
        call(notar, scratch)
    assert raised.value.hresult == hresult
    assert f"0x{hresult:08X}" in str(raised.value) and raised.value.text
    # Python's attribute protocol sees an unknown member as missing.
    assert isinstance(raised.value, UnknownNameError) == (hresult == DISP_E_UNKNOWNNAME)
    assert isinstance(raised.value, AttributeError) == (hresult == DISP_E_UNKNOWNNAME)


def test_unknown_members_are_missing_attributes(notar):
    assert not hasattr(notar, "NoSuchMember")
    assert hasattr(notar, "version") and callable(notar.Sign)


def test_objects_are_released_and_the_server_unloads(notar, scratch):
    shared = Dispatch(notar)
    notar.close()
    prop = shared.CreatePropObject()
    prop.cFileNames = str(scratch / "notes.txt")
    prop.hmacPassword = PASSWORD
    results = [shared.Sign(prop) for _ in range(3)]
    assert [r.error for r in results] == [1, 1, 1]
    with pytest.raises(AutomationError):
        notar.Version

    # A copy holds a reference of its own; pickling is refused.
    copied = copy.copy(prop)
    with pytest.raises(TypeError):
        pickle.dumps(prop)
    del prop
    assert copied.cFileNames == str(scratch / "notes.txt")

    free_unused_libraries()
    assert _server_loaded(), "unloaded while its objects live"
    shared.close()
    del copied, results
    gc.collect()
    free_unused_libraries()
    assert not _server_loaded(), "an object was not released"


def test_each_thread_initializes_the_runtime(registered_server):
    outcome = {}

    def create():
        try:
            with Dispatch("Notar2COM.Notar") as notar:
                outcome["version"] = notar.Version
                outcome["object"] = Dispatch(notar)
        except AutomationError as error:
            outcome["error"] = error

    worker = threading.Thread(target=create)
    worker.start()
    worker.join()
    assert "error" not in outcome and outcome["version"].startswith("Notar 2.0 ")
    # Created on one thread, used on another.
    with outcome.pop("object") as notar:
        assert notar.Version == outcome["version"]


def test_no_engine_for_the_server_raises_s_false(scratch, hmac_key):
    # A copy of the server with nothing beside it and no library path finds no engine.  In a
    # process of its own, which has not loaded the engine.
    alone = scratch / "alone"
    alone.mkdir()
    server = os.environ["NOTAR2_SERVER"]
    for name in ("libnotar2com.so", "libnotar2comrt.so"):
        shutil.copy(os.path.join(os.path.dirname(server), name), alone / name)
    subprocess.run([os.environ["NOTAR2_REGSVR"], str(alone / "libnotar2com.so")], check=True,
                   capture_output=True)
    write(scratch, "notes.txt", "notes\n")
    script = textwrap.dedent(
        """
        from notar2.automation import AutomationError, Dispatch
        notar = Dispatch("Notar2COM.Notar")
        prop = notar.CreatePropObject()
        prop.cFileNames = "notes.txt"
        prop.hmacPassword = "p"
        try:
            notar.Sign(prop)
        except AutomationError as error:
            print(hex(error.hresult), error)
        """
    )
    # Without a library path, and with no engine installed on the machine in the loader's way.
    run = subprocess.run([os.environ["NOTAR2_WITHOUT_INSTALLED_ENGINE"], sys.executable, "-c",
                          script], capture_output=True, text=True, check=False)
    if run.returncode == 77:
        pytest.skip(run.stderr.strip())
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(f"{S_FALSE:#x} "), run.stdout + run.stderr
    assert "engine" in run.stdout
