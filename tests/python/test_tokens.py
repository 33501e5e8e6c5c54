"""Token keys from Python: a certificate whose key was made on a SoftHSM2 token signs through
notar2.Engine, checked by xmlsec1; a wrong PIN raises WrongPinError.

The engine is loaded once per process and keeps the PKCS#11 module it chose, while the other
tests run with tokens off, so each request here runs in a Python process of its own."""

import datetime
import os
import subprocess
import sys

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509.oid import NameOID

import pki
from helpers import renamed_object, write, xmlsec_verify

MODULE = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN = "Python Token"
PIN = "482915"

# Signs notes.txt (enveloping) with the certificate NOTAR2_CERT names and prints the outcome.
_REQUEST = """
import sys
import notar2
digest = sys.argv[1] or None
try:
    result = notar2.Engine().sign("notes.txt", sig_type=notar2.SigType.ENVELOPING, digest=digest)
except notar2.EngineError as error:
    print(type(error).__name__, error.code)
else:
    open("signed.xml", "wb").write(result.xml)
    print("signed", result.code)
"""


def _tool(*arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def _certificate_for(public_key, issuer, common_name):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    return (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(issuer.cert.subject)
        .public_key(public_key)
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(hours=1))
        .not_valid_after(now + datetime.timedelta(days=365))
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .sign(issuer.key, hashes.SHA256())
    )


@pytest.fixture
def token_signer(scratch, hierarchy, monkeypatch):
    """An RSA key pair made on a fresh token, its certificate from the test hierarchy written
    beside it, chosen through NOTAR2_CERT; the PIN in a private file."""
    tokens = scratch / "tokens"
    tokens.mkdir()
    (scratch / "softhsm2.conf").write_text(
        f"directories.tokendir = {tokens}\nobjectstore.backend = file\n"
    )
    monkeypatch.setenv("SOFTHSM2_CONF", str(scratch / "softhsm2.conf"))
    monkeypatch.setenv("NOTAR2_PKCS11_MODULE", MODULE)
    _tool("softhsm2-util", "--init-token", "--free", "--label", TOKEN, "--so-pin", "87654321",
          "--pin", PIN)
    on_token = ["pkcs11-tool", "--module", MODULE, "--token-label", TOKEN]
    _tool(*on_token, "--login", "--pin", PIN, "--keypairgen", "--key-type", "rsa:2048",
          "--id", "01", "--label", "python")
    _tool(*on_token, "--read-object", "--type", "pubkey", "--id", "01", "-o", "public.der")
    public_key = serialization.load_der_public_key((scratch / "public.der").read_bytes())
    certificate = _certificate_for(public_key, hierarchy.intermediate, "Python Token Signer")
    write(scratch, "cert.der", certificate.public_bytes(serialization.Encoding.DER))
    _tool(*on_token, "--login", "--pin", PIN, "--write-object", "cert.der", "--type", "cert",
          "--id", "01", "--label", "python")

    pki.Store(scratch / "store").install(hierarchy)
    (scratch / "root.pem").write_bytes(hierarchy.root.pem())
    (scratch / "intermediate.pem").write_bytes(hierarchy.intermediate.pem())
    write(scratch, "notes.txt", "notes to be signed\n")
    monkeypatch.setenv("NOTAR2_CERT", certificate.fingerprint(hashes.SHA1()).hex())
    return scratch


def _sign_in_own_process(folder, pin, digest):
    pin_file = write(folder, "pin.txt", pin + "\n")
    os.chmod(pin_file, 0o600)
    environment = dict(os.environ, NOTAR2_PIN_FILE=str(pin_file))
    run = subprocess.run(
        [sys.executable, "-c", _REQUEST, digest or ""],
        cwd=folder, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        check=False,
    )
    return run.stdout.decode("utf-8", "replace").strip()


@pytest.mark.parametrize(
    "pin, digest, outcome",
    [
        (PIN, None, "signed 1"),
        (PIN, "sha256", "signed 1"),
        ("000000", None, "WrongPinError -49"),
    ],
    ids=["rsa-sha1", "rsa-sha256", "wrong PIN"],
)
def test_token_keys_sign_or_raise_by_kind(token_signer, pin, digest, outcome):
    assert _sign_in_own_process(token_signer, pin, digest) == outcome
    if outcome.startswith("signed"):
        signed = token_signer / "signed.xml"
        signed.write_bytes(renamed_object(signed.read_bytes()))
        code, output = xmlsec_verify(
            signed,
            trusted=token_signer / "root.pem",
            untrusted=token_signer / "intermediate.pem",
            id_elements=("Object",),
        )
        assert code == 0, output
