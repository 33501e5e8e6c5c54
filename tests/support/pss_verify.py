#!/usr/bin/python3
"""Checks an RSASSA-PSS XML signature without the toolkit's libraries: lxml canonicalises,
the cryptography package verifies.  xmlsec1 has no RSASSA-PSS method, so this stands in as
the independent verifier of those signatures.

    /usr/bin/python3 pss_verify.py FILE CERT.pem

It checks the first ds:Signature: each Reference digest (URI "" or "#id" with the
enveloped-signature transform and Canonical XML 1.0 or Exclusive XML Canonicalization, "#id"
with one of those canonicalisations alone, or "#id" with one Base64 transform), then the SignatureValue over the SignedInfo
in Canonical XML 1.0, with MGF1 of the method's digest and a salt as long as the digest.
Exit status 0 valid, 1 invalid, 2 a form it does not check."""
import base64
import copy
import hashlib
import sys

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding
from lxml import etree

DS = "http://www.w3.org/2000/09/xmldsig#"
NS = {"ds": DS}
C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
EXC_C14N = "http://www.w3.org/2001/10/xml-exc-c14n#"
ENVELOPED = DS + "enveloped-signature"
BASE64 = DS + "base64"
METHODS = {
    "http://www.w3.org/2007/05/xmldsig-more#sha1-rsa-MGF1": hashes.SHA1,
    "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1": hashes.SHA256,
    "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1": hashes.SHA384,
    "http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1": hashes.SHA512,
}
DIGESTS = {
    DS + "sha1": "sha1",
    "http://www.w3.org/2001/04/xmlenc#sha256": "sha256",
    "http://www.w3.org/2001/04/xmldsig-more#sha384": "sha384",
    "http://www.w3.org/2001/04/xmlenc#sha512": "sha512",
}


class Unchecked(Exception):
    pass


def without_signature(tree):
    """The enveloped-signature transform: the element goes, the text after it stays."""
    enveloped = tree.xpath("//ds:Signature", namespaces=NS)[0]
    previous = enveloped.getprevious()
    if previous is not None:
        previous.tail = (previous.tail or "") + (enveloped.tail or "")
    else:
        parent = enveloped.getparent()
        parent.text = (parent.text or "") + (enveloped.tail or "")
    enveloped.getparent().remove(enveloped)


def referenced_bytes(document, reference):
    uri = reference.get("URI")
    transforms = [t.get("Algorithm") for t in reference.findall("ds:Transforms/ds:Transform", NS)]
    if uri == "":
        target = copy.deepcopy(document)
        found = target.getroot()
    elif uri.startswith("#"):
        target = copy.deepcopy(document)
        matches = target.xpath("//*[@Id=$id]", id=uri[1:])
        if len(matches) != 1:
            raise Unchecked("Id %s is not unique" % uri)
        found = matches[0]
    else:
        raise Unchecked("reference %r" % uri)
    if uri != "" and transforms in ([C14N], [EXC_C14N]):
        return etree.tostring(found, method="c14n", exclusive=transforms == [EXC_C14N],
                              with_comments=False)
    if transforms == [BASE64]:
        return base64.b64decode("".join(found.itertext()))
    if transforms[:1] == [ENVELOPED] and transforms[1:] in ([], [C14N], [EXC_C14N]):
        without_signature(target)
        node = target if uri == "" else found
        return etree.tostring(node, method="c14n", exclusive=transforms[1:] == [EXC_C14N],
                              with_comments=False)
    raise Unchecked("reference %r with %r" % (uri, transforms))


def main():
    document = etree.parse(sys.argv[1])
    with open(sys.argv[2], "rb") as pem:
        key = x509.load_pem_x509_certificate(pem.read()).public_key()
    signature = document.xpath("//ds:Signature", namespaces=NS)[0]
    signed_info = signature.find("ds:SignedInfo", NS)
    if signed_info.find("ds:CanonicalizationMethod", NS).get("Algorithm") != C14N:
        raise Unchecked("canonicalisation")
    method = METHODS.get(signed_info.find("ds:SignatureMethod", NS).get("Algorithm"))
    if method is None:
        raise Unchecked("signature method")
    for reference in signed_info.findall("ds:Reference", NS):
        algorithm = DIGESTS.get(reference.find("ds:DigestMethod", NS).get("Algorithm"))
        if algorithm is None:
            raise Unchecked("digest method")
        digest = hashlib.new(algorithm, referenced_bytes(document, reference)).digest()
        if base64.b64decode(reference.findtext("ds:DigestValue", namespaces=NS)) != digest:
            print("reference %r: digest does not match" % reference.get("URI"))
            return 1
    value = base64.b64decode(signature.findtext("ds:SignatureValue", namespaces=NS))
    pss = padding.PSS(mgf=padding.MGF1(method()), salt_length=method.digest_size)
    try:
        key.verify(value, etree.tostring(signed_info, method="c14n", with_comments=False), pss,
                   method())
    except InvalidSignature:
        print("SignatureValue does not match")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Unchecked as why:
        print("not checked:", why)
        sys.exit(2)
