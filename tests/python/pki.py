"""A test PKI made at run time (python3-cryptography) and the certificate store the toolkit
reads: MY/ holds a certificate followed by its PKCS#8 key, CA/ intermediates, ROOT/ roots."""

import dataclasses
import datetime
import os
import pathlib

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

ROOT_NAME = "Notar2 Test Root CA"
INTERMEDIATE_NAME = "Notar2 Test Intermediate CA"


@dataclasses.dataclass(frozen=True)
class Certificate:
    cert: x509.Certificate
    key: rsa.RSAPrivateKey

    def pem(self):
        return self.cert.public_bytes(serialization.Encoding.PEM)

    def key_pem(self):
        return self.key.private_bytes(
            serialization.Encoding.PEM,
            serialization.PrivateFormat.PKCS8,
            serialization.NoEncryption(),
        )

    def thumbprint(self):
        """SHA-1 of the certificate, in hex, as NOTAR2_CERT names it."""
        return self.cert.fingerprint(hashes.SHA1()).hex()


def make_certificate(common_name, issuer=None, *, ca=False, not_before=-3600,
                     not_after=365 * 86400, time_stamping=False):
    """A certificate for `common_name`, signed by `issuer` (self-signed without one); validity
    offsets in seconds from now.  `time_stamping` gives it the critical extendedKeyUsage of a
    time-stamping authority."""
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    signer_key = issuer.key if issuer else key
    issuer_name = issuer.cert.subject if issuer else name
    issuer_public = signer_key.public_key()
    builder = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(issuer_name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now + datetime.timedelta(seconds=not_before))
        .not_valid_after(now + datetime.timedelta(seconds=not_after))
        .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
        .add_extension(
            x509.KeyUsage(
                digital_signature=not ca,
                content_commitment=not ca,
                key_encipherment=False,
                data_encipherment=False,
                key_agreement=False,
                key_cert_sign=ca,
                crl_sign=ca,
                encipher_only=False,
                decipher_only=False,
            ),
            critical=True,
        )
        .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), False)
        .add_extension(
            x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_public), False
        )
    )
    if time_stamping:
        builder = builder.add_extension(
            x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.TIME_STAMPING]), critical=True
        )
    return Certificate(builder.sign(signer_key, hashes.SHA256()), key)


class Hierarchy:
    """Root CA -> intermediate CA -> end-entity certificates, with nested validities."""

    def __init__(self):
        self.root = make_certificate(
            ROOT_NAME, ca=True, not_before=-2 * 86400, not_after=10 * 365 * 86400
        )
        self.intermediate = make_certificate(
            INTERMEDIATE_NAME, self.root, ca=True, not_before=-86400, not_after=5 * 365 * 86400
        )

    def issue(self, common_name, **options):
        return make_certificate(common_name, self.intermediate, **options)


class Store:
    """The user's certificate store below `root` (NOTAR2_STORE_DIR)."""

    def __init__(self, root):
        self.root = pathlib.Path(root)
        for folder in ("MY", "CA", "ROOT"):
            (self.root / folder).mkdir(mode=0o700, parents=True, exist_ok=True)

    def _write(self, folder, name, data, mode):
        path = self.root / folder / name
        path.write_bytes(data)
        os.chmod(path, mode)
        return path

    def add_to_my(self, certificate, name):
        return self._write("MY", f"{name}.pem", certificate.pem() + certificate.key_pem(), 0o600)

    def add_to_ca(self, certificate, name):
        return self._write("CA", f"{name}.pem", certificate.pem(), 0o644)

    def add_to_root(self, certificate, name):
        return self._write("ROOT", f"{name}.pem", certificate.pem(), 0o644)

    def install(self, hierarchy, *, intermediate=True):
        """The root into ROOT/, and the intermediate into CA/ unless the chain is to be
        incomplete."""
        self.add_to_root(hierarchy.root, "root")
        if intermediate:
            self.add_to_ca(hierarchy.intermediate, "intermediate")
