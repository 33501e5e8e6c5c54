"""Fixtures of the Python package's tests.  Every test runs in a fresh temporary folder that is
also its HOME, certificate store and class registry, so no test touches the user's files."""

import os
import pathlib
import shutil
import subprocess
import tempfile

import pytest

import notar2
import pki
from helpers import PASSWORD

# Downloads in tests go to 127.0.0.1 directly; no test inherits a chosen certificate.
_REMOVED = ("NOTAR2_CERT", "NOTAR2_PIN_FILE", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY")


@pytest.fixture
def scratch(monkeypatch):
    folder = tempfile.mkdtemp(prefix="notar2-test-")
    values = {
        "HOME": folder,
        "XDG_DATA_HOME": f"{folder}/.local/share",
        "XDG_CONFIG_HOME": f"{folder}/.config",
        "XDG_CACHE_HOME": f"{folder}/.cache",
        "NOTAR2_STORE_DIR": f"{folder}/store",
        "NOTAR2_REGISTRY": f"{folder}/registry",
        "NOTAR2_UI": "none",
        "NOTAR2_PKCS11_MODULE": "none",
    }
    for name, value in values.items():
        monkeypatch.setenv(name, value)
    for name in _REMOVED:
        monkeypatch.delenv(name, raising=False)
    monkeypatch.chdir(folder)
    yield pathlib.Path(folder)
    monkeypatch.undo()
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def engine(scratch):
    return notar2.Engine()


@pytest.fixture(scope="session")
def hierarchy():
    return pki.Hierarchy()


@pytest.fixture
def signer(scratch, hierarchy, monkeypatch):
    """A signing certificate in MY/ with its chain in the store, chosen through NOTAR2_CERT;
    root.pem and intermediate.pem are beside the test for xmlsec1."""
    store = pki.Store(scratch / "store")
    store.install(hierarchy)
    certificate = hierarchy.issue("Python Signer")
    store.add_to_my(certificate, "signer")
    monkeypatch.setenv("NOTAR2_CERT", certificate.thumbprint())
    (scratch / "root.pem").write_bytes(hierarchy.root.pem())
    (scratch / "intermediate.pem").write_bytes(hierarchy.intermediate.pem())
    return certificate


class Timestamping:
    """The loopback time-stamping authority (tests/support/xades), signing with a certificate
    of the hierarchy."""

    def __init__(self, folder, hierarchy):
        self.certificate = hierarchy.issue("Notar2 Test TSA", time_stamping=True)
        signer = folder / "tsa-signer.pem"
        signer.write_bytes(self.certificate.pem() + self.certificate.key_pem())
        chain = folder / "tsa-chain.pem"
        chain.write_bytes(hierarchy.intermediate.pem())
        # The certificates `openssl ts -verify` may use besides the trusted root.
        self.untrusted = folder / "tsa-untrusted.pem"
        self.untrusted.write_bytes(self.certificate.pem() + hierarchy.intermediate.pem())
        self._server = subprocess.Popen(
            [os.environ["NOTAR2_TSA_SERVER"], str(signer), str(chain)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
        )
        self.url = self._server.stdout.readline().decode("ascii").strip()

    def close(self):
        self._server.stdin.close()
        self._server.wait(timeout=30)
        self._server.stdout.close()


@pytest.fixture
def timestamping(scratch, hierarchy):
    authority = Timestamping(scratch, hierarchy)
    yield authority
    authority.close()


@pytest.fixture
def hmac_key(scratch):
    """The password's raw bytes in a file, for xmlsec1's --hmackey."""
    path = scratch / "hmac.key"
    path.write_bytes(PASSWORD.encode("utf-8"))
    return path


@pytest.fixture
def registered_server(scratch):
    """The automation server registered in the test's own registry."""
    run = subprocess.run(
        [os.environ["NOTAR2_REGSVR"], os.environ["NOTAR2_SERVER"]],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        check=False,
    )
    assert run.returncode == 0, run.stdout.decode()
    return os.environ["NOTAR2_SERVER"]
