"""Helpers of the Python package's tests: files, and xmlsec1 as the independent verifier of
what the engine signs, called as the C++ tests call it (tests/support/Verifiers.cpp)."""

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


def write(folder, name, data):
    path = pathlib.Path(folder) / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    return path
