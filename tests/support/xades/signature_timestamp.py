#!/usr/bin/python3
"""Writes the first signature time-stamp of a XAdES document apart, for `openssl ts -verify`.

    signature_timestamp.py SIGNED.xml TOKEN.der STAMPED.bin

TOKEN.der is the xades:EncapsulatedTimeStamp (a DER ContentInfo), STAMPED.bin the
ds:SignatureValue element canonicalised as the xades:SignatureTimeStamp names (inclusive
Canonical XML 1.0 when it names nothing), which is what the token's imprint covers.
Exit status 0 written, 1 no time-stamp, 2 error.
"""
import base64
import sys

from lxml import etree

DS = 'http://www.w3.org/2000/09/xmldsig#'
XADES = 'http://uri.etsi.org/01903/v1.3.2#'
INCLUSIVE = 'http://www.w3.org/TR/2001/REC-xml-c14n-20010315'
C14N = {  # Algorithm -> (exclusive, with_comments)
    INCLUSIVE: (False, False),
    INCLUSIVE + '#WithComments': (False, True),
    'http://www.w3.org/2001/10/xml-exc-c14n#': (True, False),
    'http://www.w3.org/2001/10/xml-exc-c14n#WithComments': (True, True),
}


def main(signed, token_file, stamped_file):
    tree = etree.parse(signed, etree.XMLParser(huge_tree=True))
    signature = next(tree.iter('{%s}Signature' % DS), None)
    stamp = None if signature is None else signature.find('.//{%s}SignatureTimeStamp' % XADES)
    if stamp is None:
        print('no xades:SignatureTimeStamp in the first signature', file=sys.stderr)
        return 1
    encapsulated = stamp.find('{%s}EncapsulatedTimeStamp' % XADES)
    method = stamp.find('{%s}CanonicalizationMethod' % DS)
    algorithm = INCLUSIVE if method is None else method.get('Algorithm')
    if encapsulated is None or algorithm not in C14N:
        print('no token, or an unknown canonicalisation: %s' % algorithm, file=sys.stderr)
        return 2
    exclusive, comments = C14N[algorithm]
    value = signature.find('{%s}SignatureValue' % DS)
    with open(token_file, 'wb') as out:
        out.write(base64.b64decode(''.join(encapsulated.text.split())))
    with open(stamped_file, 'wb') as out:
        out.write(etree.tostring(value, method='c14n', exclusive=exclusive,
                                 with_comments=comments))
    return 0


if __name__ == '__main__':
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
