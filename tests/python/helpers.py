"""Helpers of the Python package's tests: files, and xmlsec1 (pss_verify.py for RSASSA-PSS) as
the independent verifier of what the engine signs, called as the C++ tests call it
(tests/support/Verifiers.cpp)."""

import pathlib
import subprocess

# The HMAC password of the tests; not ASCII, so its UTF-8 bytes are what reaches the engine.
PASSWORD = "s3cr\u00e9t"


def renamed_object(xml):
    """`xml` with the enveloping format's Object elements in the signature's namespace: xmlsec1
    refuses an Object outside it.  Only for signatures whose references do not cover the
    Object element's own name."""
    return xml.replace(b"<Object", b"<ds:Object").replace(b"</Object>", b"</ds:Object>")


def xmlsec_verify(path, *, hmac_key=None, trusted=None, untrusted=None, id_elements=()):
    """Runs `xmlsec1 --verify` on `path`; returns (exit code, output)."""
    command = ["xmlsec1", "--verify", "--enabled-reference-uris", "empty,same-doc,local,remote"]
    if hmac_key is not None:
        command += ["--hmackey", str(hmac_key)]
    if trusted is not None:
        command += ["--trusted-pem", str(trusted)]
    if untrusted is not None:
        command += ["--untrusted-pem", str(untrusted)]
    for name in id_elements:
        command += ["--id-attr:Id", name]
    command.append(str(path))
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return run.returncode, run.stdout.decode("utf-8", "replace")


# Checks an RSASSA-PSS signature, which xmlsec1 does not (shared with the C++ tests).
_PSS_SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "support" / "pss_verify.py"


def pss_verify(path, certificate):
    """pss_verify.py on `path` with the signer's certificate in the PEM file `certificate`;
    returns (exit code, output)."""
    run = subprocess.run(
        ["/usr/bin/python3", str(_PSS_SCRIPT), str(path), str(certificate)],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        check=False,
    )
    return run.returncode, run.stdout.decode("utf-8", "replace")


XADES_NAMESPACE = "http://uri.etsi.org/01903/v1.3.2#"
# Writes a XAdES document's signature time-stamp and the bytes it stamps apart (shared with
# the C++ tests).
_TIMESTAMP_SCRIPT = (
    pathlib.Path(__file__).resolve().parents[1] / "support" / "xades" / "signature_timestamp.py"
)


def openssl_verify_timestamp(path, *, trusted, untrusted):
    """`openssl ts -verify` of the first signature time-stamp of the XAdES document `path`
    against the canonical ds:SignatureValue it stamps; returns (exit code, output)."""
    token = path.with_suffix(".token.der")
    stamped = path.with_suffix(".stamped.bin")
    extracted = subprocess.run(
        ["/usr/bin/python3", str(_TIMESTAMP_SCRIPT), str(path), str(token), str(stamped)],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        check=False,
    )
    if extracted.returncode != 0:
        return extracted.returncode, extracted.stdout.decode("utf-8", "replace")
    command = ["openssl", "ts", "-verify", "-token_in", "-in", str(token), "-data", str(stamped),
               "-CAfile", str(trusted), "-untrusted", str(untrusted)]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    return run.returncode, run.stdout.decode("utf-8", "replace")


def write(folder, name, data):
    path = pathlib.Path(folder) / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    return path
