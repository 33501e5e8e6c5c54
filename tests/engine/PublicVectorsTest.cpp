// The public interoperability vectors through the engine's verifySignature export: one row per
// signature document with the code and status it gives, and HMACOutputLength over signatures
// made here.
//
// Reading the status: time, chain, signature value, revocation.  The code of a request is the
// first one recorded, and the certificate checks run before the value is checked, so a row
// with a certificate shows the chain's code (-20, -22, -26) whatever the value gave: the
// third character of the status tells whether the signature itself verified.  The vectors'
// certificates are in none of this test's stores (a fresh, empty one), so none of their chains
// can be trusted here.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xsec/dsig/DSIGConstants.hpp>
#include <xsec/framework/XSECAlgorithmHandler.hpp>
#include <xsec/framework/XSECAlgorithmMapper.hpp>
#include <xsec/utils/XSECPlatformUtils.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "EngineLibrary.h"
#include "XmlSchemaCheck.h"
#include "ScratchDir.h"
#include "TestPki.h"
#include "Verifiers.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

const fs::path kVectors = NOTAR2_VECTORS_DIR;
const char* const kFolders[] = {"merlin-xmldsig-twenty-three", "aleksey-xmldsig-01",
                                "phaos-xmldsig-three", "xmldsig11-interop-2012"};

struct Vector {
    const char* file;  // below the vectors' folder
    int error;
    const char* status;
};

// clang-format off
const Vector kExpected[] = {
    // Verifies.  The key is in the document (KeyValue, DEREncodedKeyValue, or a key value
    // reached through RetrievalMethod) or is the HMAC password: time and chain stay X.
    {"merlin-xmldsig-twenty-three/signature-enveloped-dsa.xml", 1, "XX1X"},
    {"merlin-xmldsig-twenty-three/signature-enveloping-b64-dsa.xml", 1, "XX1X"},
    {"merlin-xmldsig-twenty-three/signature-enveloping-dsa.xml", 1, "XX1X"},
    {"merlin-xmldsig-twenty-three/signature-enveloping-hmac-sha1.xml", 1, "XX1X"},
    {"merlin-xmldsig-twenty-three/signature-enveloping-rsa.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha1-dsa1024-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha1-hmac-sha1.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha224-hmac-sha224.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-dsa2048-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-ec-prime256v1-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-hmac-sha256.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa2048-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa2048-retrieval-method-rsa-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa4096-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha384-ec-prime384v1-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha384-hmac-sha384.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha512-ec-prime521v1-der-encoded-key-value.xml", 1, "XX1X"},
    {"aleksey-xmldsig-01/enveloping-sha512-hmac-sha512.xml", 1, "XX1X"},
    {"phaos-xmldsig-three/signature-hmac-sha1-exclusive-c14n-enveloped.xml", 1, "XX1X"},
    {"phaos-xmldsig-three/signature-rsa-detached-b64-transform.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-derencoded-ec.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-derencoded-rsa.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha1-truncated160.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha224.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha384.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha512.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha1.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha224.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha384.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha512.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha1.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha224.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha384.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha512.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha1.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha224.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha384.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha512.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-rsa-sha224.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-rsa-sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-rsa_sha384.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-rsa_sha512.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-sha224-rsa_sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-sha256-rsa-sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-sha384-rsa_sha256.xml", 1, "XX1X"},
    {"xmldsig11-interop-2012/signature-enveloping-sha512-rsa_sha256.xml", 1, "XX1X"},
    // Verifies; KeyInfo carries the whole chain, which the chain check takes as intermediates:
    // it reaches the vectors' own root, which is not in this test's store, and the signer's
    // certificate outlives its issuer's (not nested in time).  Two problems at once give
    // -26; time good.  The certificate reached through RetrievalMethod is judged the same way.
    {"aleksey-xmldsig-01/enveloping-sha256-rsa2048-retrieval-method-x509-data.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-dsa-x509chain.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-x509chain.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha1-ecdsa-sha1.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha1-rsa-sha1.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha224-rsa-sha224.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha256-dsa2048-sha256.xml", -26, "101X"},
    // RSASSA-PSS (MGF1 with the method's digest), SHA-3 digests in the sha3 ones.
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha1.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha224.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha256.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha384.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha3_224.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha3_256.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha3_384.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha3_512.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-rsa-pss-sha512.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha256-dsa3072-sha256.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha256-ecdsa-sha256.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha384-ecdsa-sha384.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha384-rsa-sha384.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha512-ecdsa-sha512.xml", -26, "101X"},
    {"aleksey-xmldsig-01/enveloping-sha512-rsa-sha512.xml", -26, "101X"},
    // The signer is not the first of the six certificates carried: the one whose key
    // verifies SignedInfo is judged, and its padded ECDSA value verifies.
    {"aleksey-xmldsig-01/enveloping-sha256-ecdsa-sha256_padded.xml", -26, "101X"},
    // Verifies; the certificate has expired (time 0) and no chain is built for it (-26).
    {"aleksey-xmldsig-01/enveloped-ecdsa-java-bug.xml", -26, "001X"},
    {"aleksey-xmldsig-01/enveloping-expired-cert.xml", -26, "001X"},
    {"phaos-xmldsig-three/signature-dsa-enveloped.xml", -26, "001X"},
    {"phaos-xmldsig-three/signature-dsa-enveloping.xml", -26, "001X"},
    {"phaos-xmldsig-three/signature-rsa-enveloped.xml", -26, "001X"},
    {"phaos-xmldsig-three/signature-rsa-enveloping.xml", -26, "001X"},
    // Refused on purpose: HMACOutputLength shorter than the whole output.
    {"merlin-xmldsig-twenty-three/signature-enveloping-hmac-sha1-40.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-md5-hmac-md5-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-ripemd160-hmac-ripemd160-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha1-hmac-sha1-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha224-hmac-sha224-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-hmac-sha256-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha384-hmac-sha384-64.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha512-hmac-sha512-64.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-hmac-sha1-40-c14n-comments-detached.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-hmac-sha1-40-exclusive-c14n-comments-detached.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-hmac-sha1-truncated40.xml", -10, "XX0X"},
    // Refused on purpose: MD5 (the engine refuses it, though the library verifies RSA-MD5)
    // and RIPEMD-160 (no handler in the library); the RSA ones fail the value check behind
    // the chain code (-26: their chains, as above).
    {"aleksey-xmldsig-01/enveloped-ripemd160-ecdsa-ripemd160.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-md5-hmac-md5.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-md5-rsa-md5.xml", -26, "100X"},
    {"aleksey-xmldsig-01/enveloping-ripemd160-hmac-ripemd160.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-ripemd160-rsa-ripemd160.xml", -26, "100X"},
    {"phaos-xmldsig-three/signature-hmac-md5-c14n-enveloping.xml", -10, "XX0X"},
    // Refused on purpose: XSLT transforms (the library is built without them).
    {"phaos-xmldsig-three/signature-big.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-detached-xslt-transform-bad-retrieval-method.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-detached-xslt-transform-retrieval-method.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-detached-xslt-transform.xml", -10, "XX0X"},
    // Refused on purpose here: a reference names a web resource, and the test lets nothing
    // reach the network (every proxy is a closed port on 127.0.0.1), so reading it fails.
    // The certificate rows among them also have expired certificates (time 0, -26).
    // Those that name their signer by X509IssuerSerial, X509SKI or X509SubjectName alone stop
    // before that: the certificate named is neither carried nor in the stores (-10).
    {"merlin-xmldsig-twenty-three/signature-external-b64-dsa.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-external-dsa.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-keyname.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-retrievalmethod-rawx509crt.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-x509-crt-crl.xml", -26, "000X"},
    {"merlin-xmldsig-twenty-three/signature-x509-crt.xml", -26, "000X"},
    {"merlin-xmldsig-twenty-three/signature-x509-is.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-x509-ski.xml", -10, "XX0X"},
    {"merlin-xmldsig-twenty-three/signature-x509-sn.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/signature-two-keynames.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-dsa-detached.xml", -26, "000X"},
    {"phaos-xmldsig-three/signature-dsa-manifest.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-hmac-sha1-exclusive-c14n-comments-detached.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-detached.xml", -26, "000X"},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-cert-chain.xml", -26, "000X"},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-cert.xml", -26, "000X"},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-issuer-serial.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-ski.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-subject-name.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-manifest.xml", -10, "XX0X"},
    {"phaos-xmldsig-three/signature-rsa-~x509-data-crl.xml", -26, "000X"},
    // Broken on purpose by their authors: a changed digest value, a missing DigestValue.
    {"phaos-xmldsig-three/signature-rsa-enveloped-bad-digest-val.xml", -26, "000X"},
    {"phaos-xmldsig-three/signature-rsa-enveloped-bad-sig.xml", -10, "XX0X"},
    // Not signatures: documents other vectors sign (no Signature element, -9).
    {"phaos-xmldsig-three/document-stylesheet.xml", -9, "XX0X"},
    {"phaos-xmldsig-three/document.xml", -9, "XX0X"},
    // The HMAC key is agreed through ML-KEM, not a password: the value does not match (-12).
    {"aleksey-xmldsig-01/enveloping-sha256-hmac-sha256-em-ml-kem-1024.xml", -12, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-hmac-sha256-em-ml-kem-512.xml", -12, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-hmac-sha256-em-ml-kem-768.xml", -12, "XX0X"},
    // GOST methods, which the library does not have, behind a
    // self-signed root (-20).
    {"aleksey-xmldsig-01/enveloped-gost2001.xml", -20, "100X"},
    {"aleksey-xmldsig-01/enveloped-gost2012-256.xml", -20, "100X"},
    {"aleksey-xmldsig-01/enveloped-gost2012-512.xml", -20, "100X"},
    // EdDSA keys, which the library cannot read (no key found).
    {"aleksey-xmldsig-01/enveloping-sha256-eddsa-ed25519-der-encoded-key-value.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-eddsa-ed448-der-encoded-key-value.xml", -10, "XX0X"},
    // Others: KeyInfoReference, which the library does not take (no key found); a signer
    // named by X509Digest only, whose certificate is in no store here (no key found;
    // PublicVectorsInStoreTest finds it); an ECDSA value in DER instead of r||s, which the
    // library does not take (-26 100X, its chain as above).
    {"aleksey-xmldsig-01/enveloping-sha512-ecdsa-sha512-with-asn1.xml", -26, "100X"},
    {"xmldsig11-interop-2012/signature-enveloping-keyinforeference-rsa.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-x509digest-rsa.xml", -10, "XX0X"},
    // XPath transforms, XPath Filter 2.0 and the XPointer transform, evaluated by the XPath
    // module.  The phaos certificate has expired (time 0, -26); x509data-test's chain is that
    // of the vectors' own CA, as above; missing-cert carries its signer without the issuer
    // (-22), same-subj-cert a self-signed one (-20).
    {"aleksey-xmldsig-01/xpointer-hmac.xml", 1, "XX1X"},
    {"phaos-xmldsig-three/signature-rsa-detached-xpath-transform.xml", 1, "XX1X"},
    {"phaos-xmldsig-three/signature-rsa-xpath-transform-enveloped.xml", -26, "001X"},
    {"aleksey-xmldsig-01/enveloped-x509-missing-cert.xml", -22, "101X"},
    {"aleksey-xmldsig-01/enveloped-x509-same-subj-cert.xml", -20, "101X"},
    {"aleksey-xmldsig-01/x509data-test.xml", -26, "101X"},
    // XPath transforms and XPath Filter 2.0 (every reference's digest is checked without keys
    // in XPathTransformsTest) in signatures that cannot be checked here for other reasons: the
    // key is named by KeyName only and this test has no keys (no key found: the RSASSA-PSS
    // ones among them), the method is one the engine does not have (ECDSA with SHA-3, EdDSA,
    // ML-DSA, SLH-DSA), or the signer is named
    // by X509IssuerSerial, X509SKI, X509SubjectName or X509Digest and is in no store.  In
    // merlin's signature.xml KeyInfo's RetrievalMethod has an XPath transform, which the
    // library runs itself while loading the signature, and refuses (built without XPath).
    {"merlin-xmldsig-twenty-three/signature.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha1-dsa-sha1.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha1-ecdsa-sha1.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha1-rsa-sha1.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha224-ecdsa-sha224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha224-rsa-pss-sha224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-ecdsa-sha256-with-asn1.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-ecdsa-sha256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed25519.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed25519ctx-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed25519ph-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed25519ph.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed448.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed448ph-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-eddsa-ed448ph.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha256-rsa-pss-sha256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha384-ecdsa-sha384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha384-rsa-pss-sha384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_224-ecdsa-sha3_224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_224-rsa-pss-sha3_224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_256-ecdsa-sha3_256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_256-rsa-pss-sha3_256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_384-ecdsa-sha3_384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_384-rsa-pss-sha3_384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_512-ecdsa-sha3_512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha3_512-rsa-pss-sha3_512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-ecdsa-sha512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa44-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa44.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa65-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa65.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa87-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-mldsa87.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-rsa-pss-sha512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-128f-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-128f.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-128s-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-128s.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-192f-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-192f.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-192s-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-192s.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-256f-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-256f.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-256s-with-context-string.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-sha512-slhdsa-sha2-256s.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha1.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_224.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_256.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_384.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha512.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-issuerserial.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-ski.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloped-x509-subjectname.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/x509data-sn-test.xml", -10, "XX0X"},
    // Not supported yet: ECDSA keys in the older ECDSAKeyValue form (RFC 4050).
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha1_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha256_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha384_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p256_sha512_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha1_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha256_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha384_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p384_sha512_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha1_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha256_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha384_4050.xml", -10, "XX0X"},
    {"xmldsig11-interop-2012/signature-enveloping-p521_sha512_4050.xml", -10, "XX0X"},
    // Not supported: the package relationship transform of office documents.
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-attr-escape.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-foreign.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-ns-legacy.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-ns.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-whitespace-legacy.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship-whitespace.xml", -10, "XX0X"},
    {"aleksey-xmldsig-01/enveloping-sha256-rsa-sha256-relationship.xml", -10, "XX0X"},
};
// clang-format on

// The HMAC key each folder's vectors were made with (its keys' hmackey.bin).
const char* hmacKey(const std::string& file) {
    if (file.rfind("phaos-xmldsig-three/", 0) == 0) {
        return "test";
    }
    if (file.rfind("xmldsig11-interop-2012/", 0) == 0) {
        return "testkey";
    }
    return "secret";
}

// A port on 127.0.0.1 that is bound but never listens, so that a connection to it is refused
// at once; held while the object lives.
class ClosedPort {
  public:
    ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ >= 0 &&
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ClosedPort() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

  private:
    int socket_;
    int port_ = 0;
};

class PublicVectorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.complete()) << engine_.loadError();
        ASSERT_NE(port_.port(), 0);
        // Several vectors name resources on the web: they must fail the same way on every
        // machine, and quickly, without reaching the network.
        const std::string proxy = "http://127.0.0.1:" + std::to_string(port_.port());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                 "FTP_PROXY", "all_proxy", "no_proxy", "NO_PROXY"}) {
            const char* old = std::getenv(name);
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            if (std::string(name).find("no_proxy") == std::string::npos &&
                std::string(name).find("NO_PROXY") == std::string::npos) {
                setenv(name, proxy.c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    struct Verdict {
        int error;
        std::string status;
    };
    Verdict verify(const fs::path& file, const char* password) const {
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        prop.hmacPassword = password;
        const EngineResult result = engine_.verify(prop);
        return {result.error(), result.status() != nullptr ? result.status() : ""};
    }

    ScratchDir scratch_;  // HOME, an empty store, NOTAR2_UI=none, the working directory
    ClosedPort port_;
    std::map<std::string, std::optional<std::string>> saved_;
    EngineLibrary engine_;
};

TEST_F(PublicVectorsTest, EveryVectorGivesItsCodeAndStatus) {
    for (const Vector& vector : kExpected) {
        SCOPED_TRACE(vector.file);
        const fs::path file = kVectors / vector.file;
        ASSERT_TRUE(fs::is_regular_file(file)) << "the vector is missing: " << file;
        const Verdict verdict = verify(file, hmacKey(vector.file));
        EXPECT_EQ(verdict.error, vector.error) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, vector.status);
    }
}

// Validation keeps each vector's status and code, and reports every signature in a form the
// published schema accepts, whatever the vector holds.
TEST_F(PublicVectorsTest, EveryVectorGetsAReportTheSchemaAccepts) {
    const XmlSchemaCheck schema(std::string(NOTAR2_SCHEMA_DIR) + "/1910202xmlSchema.xsd");
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.reportFormat = "xml";
    for (const Vector& vector : kExpected) {
        SCOPED_TRACE(vector.file);
        const fs::path file = kVectors / vector.file;
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        prop.hmacPassword = hmacKey(vector.file);
        const EngineResult result = engine_.validateWithOptions(prop, &options);
        EXPECT_EQ(result.error(), vector.error) << engine_.errorMessage();
        EXPECT_EQ(std::string(result.status() != nullptr ? result.status() : ""), vector.status);
        if (vector.error == -9) {
            EXPECT_EQ(result.xml(), nullptr) << "no signature, no report the schema admits";
            continue;
        }
        ASSERT_NE(result.xml(), nullptr);
        EXPECT_EQ(schema.problems(result.xml()), "");
    }
}

TEST_F(PublicVectorsTest, TheTableHasOneRowPerSignatureDocument) {
    std::multiset<std::string> rows;
    for (const Vector& vector : kExpected) {
        rows.insert(vector.file);
    }
    std::set<std::string> documents;
    for (const char* folder : kFolders) {
        ASSERT_TRUE(fs::is_directory(kVectors / folder)) << "the vectors are missing: " << folder;
        for (const auto& entry : fs::directory_iterator(kVectors / folder)) {
            // .tmpl files are the templates the signatures were made from.
            if (entry.path().extension() == ".xml") {
                documents.insert(std::string(folder) + "/" + entry.path().filename().string());
            }
        }
    }
    for (const std::string& document : documents) {
        EXPECT_EQ(rows.count(document), 1u) << document;
    }
    EXPECT_EQ(rows.size(), documents.size());
}

// An enveloping HMAC signature over "text", made here, with `outputLength` (nothing when
// null) in its SignatureMethod and the value cut to that length when it is a shorter number
// of whole bytes.  The SignedInfo is written in its canonical form, so that its bytes are
// the ones signed.
std::string hmacSignature(const char* method, const EVP_MD* hash, const char* outputLength,
                          const std::string& key) {
    const std::string ns = "http://www.w3.org/2000/09/xmldsig#";
    const std::string object = "<Object xmlns=\"" + ns + "\" Id=\"data\">text</Object>";
    auto base64 = [](const unsigned char* bytes, size_t length) {
        std::string text(4 * ((length + 2) / 3) + 1, '\0');
        text.resize(static_cast<size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(text.data()), bytes, static_cast<int>(length))));
        return text;
    };
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(object.data(), object.size(), digest, &digestLength, EVP_sha1(), nullptr);
    const std::string length = outputLength != nullptr ? std::string("<HMACOutputLength>") +
                                                             outputLength + "</HMACOutputLength>"
                                                       : std::string();
    const std::string signedInfoBody =
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">"
        "</CanonicalizationMethod><SignatureMethod Algorithm=\"" +
        std::string(method) + "\">" + length +
        "</SignatureMethod><Reference URI=\"#data\"><DigestMethod Algorithm=\"" + ns +
        "sha1\"></DigestMethod><DigestValue>" + base64(digest, digestLength) +
        "</DigestValue></Reference>";
    const std::string canonical =
        "<SignedInfo xmlns=\"" + ns + "\">" + signedInfoBody + "</SignedInfo>";
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int valueLength = 0;
    HMAC(hash, key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), value,
         &valueLength);
    const int bits = outputLength != nullptr ? std::atoi(outputLength) : 0;
    if (bits > 0 && bits % 8 == 0 && static_cast<unsigned int>(bits / 8) < valueLength) {
        valueLength = static_cast<unsigned int>(bits / 8);
    }
    return "<Signature xmlns=\"" + ns + "\"><SignedInfo>" + signedInfoBody +
           "</SignedInfo><SignatureValue>" + base64(value, valueLength) +
           "</SignatureValue><Object Id=\"data\">text</Object></Signature>";
}

TEST_F(PublicVectorsTest, HmacOutputLengthIsTakenOnlyForTheWholeOutput) {
    const char* kSha1 = "http://www.w3.org/2000/09/xmldsig#hmac-sha1";
    const char* kSha256 = "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256";
    const struct {
        const char* name;
        const char* method;
        const EVP_MD* hash;
        const char* outputLength;
        int error;
        const char* status;
        bool xmlsecVerifies;
    } kCases[] = {
        {"no HMACOutputLength", kSha1, EVP_sha1(), nullptr, 1, "XX1X", true},
        {"HMAC-SHA1, 160: the whole output", kSha1, EVP_sha1(), "160", 1, "XX1X", true},
        {"HMAC-SHA256, 256: the whole output", kSha256, EVP_sha256(), "256", 1, "XX1X", true},
        {"HMAC-SHA1, 80: truncated", kSha1, EVP_sha1(), "80", -10, "XX0X", true},
        {"HMAC-SHA256, 160: truncated", kSha256, EVP_sha256(), "160", -10, "XX0X", true},
        {"HMAC-SHA1, 0", kSha1, EVP_sha1(), "0", -10, "XX0X", false},
        {"HMAC-SHA1, not a number", kSha1, EVP_sha1(), "all", -10, "XX0X", false},
    };
    const std::string key = "secret";
    const fs::path keyFile = scratch_.write("hmackey.bin", key);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            scratch_.write("hmac.xml", hmacSignature(c.method, c.hash, c.outputLength, key));
        const Verdict verdict = verify(file, key.c_str());
        EXPECT_EQ(verdict.error, c.error) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, c.status);
        if (c.error != 1) {
            EXPECT_NE(engine_.errorMessage().find("HMACOutputLength"), std::string::npos)
                << engine_.errorMessage();
        }
        // The signatures themselves are sound: another verifier takes what it considers safe.
        const ProgramRun xmlsec = xmlsecVerify(file, {"--hmackey", keyFile.string()});
        EXPECT_EQ(xmlsec.exitCode == 0, c.xmlsecVerifies) << xmlsec.output;
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The 2048-bit DSA-SHA256 vector with its key in the document (no certificate, so the code is
// the signature's own), as it is and changed.
TEST_F(PublicVectorsTest, DsaSha256ChecksTheValue) {
    const std::string original = readFile(
        kVectors / "aleksey-xmldsig-01/enveloping-sha256-dsa2048-der-encoded-key-value.xml");
    ASSERT_FALSE(original.empty());
    const std::string value = "<SignatureValue>vQj6";
    ASSERT_NE(original.find(value), std::string::npos);
    auto replaced = [&original](const std::string& from, const std::string& to) {
        std::string text = original;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        int error;
    } kCases[] = {
        {"as signed", original, 1},
        {"r changed", replaced(value, "<SignatureValue>vQj7"), -12},
        {"value three bytes short", replaced(value, "<SignatureValue>"), -12},
        {"SignedInfo written otherwise, the same canonical form",
         replaced("dsa-sha256\"/>", "dsa-sha256\"></SignatureMethod>"), 1},
        {"SignedInfo changed", replaced("<SignedInfo>", "<SignedInfo Id=\"changed\">"), -12},
        {"method changed to DSA-SHA1",
         replaced("2009/xmldsig11#dsa-sha256", "2000/09/xmldsig#dsa-sha1"), -10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verify(scratch_.write("dsa.xml", c.text), nullptr);
        EXPECT_EQ(verdict.error, c.error) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, c.error == 1 ? "XX1X" : "XX0X");
    }
}

// An RSASSA-PSS vector (SHA3-256 digests, 4096-bit key), as it is and changed.  Its chain
// gives -26 first; the third place of the status is the value's verdict.
TEST_F(PublicVectorsTest, RsaPssChecksTheValue) {
    const std::string original =
        readFile(kVectors / "aleksey-xmldsig-01/enveloping-rsa-pss-sha3_256.xml");
    ASSERT_FALSE(original.empty());
    auto replaced = [&original](const std::string& from, const std::string& to) {
        std::string text = original;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        const char* status;
    } kCases[] = {
        {"as signed", original, "101X"},
        {"value changed", replaced("<SignatureValue>RQkA", "<SignatureValue>RQkB"), "100X"},
        {"SignedInfo changed", replaced("<SignedInfo>", "<SignedInfo Id=\"changed\">"), "100X"},
        {"signed object changed", replaced(">some text<", ">some test<"), "100X"},
        {"method changed to SHA-256", replaced("#sha3-256-rsa-MGF1", "#sha256-rsa-MGF1"), "100X"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Verdict verdict = verify(scratch_.write("pss.xml", c.text), nullptr);
        EXPECT_EQ(verdict.error, -26) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, c.status);
    }
}

// ---- The vectors whose signer is named but not carried, with the vectors' certificates in
// the store ----

// The certificate in `path` as PEM, whatever encoding the file uses; empty when it holds none.
std::string pemOf(const fs::path& path) {
    const std::string bytes = readFile(path);
    if (bytes.find("-----BEGIN CERTIFICATE-----") != std::string::npos) {
        return bytes;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::shared_ptr<X509> cert(d2i_X509(nullptr, &at, static_cast<long>(bytes.size())), X509_free);
    return cert ? TestCertificate(cert, nullptr).pem() : std::string();
}

// Below the vectors' folder.  The self-signed CAs go to ROOT; the second-level CA and the
// end-entity certificates to CA, so that the signer is found there and its chain is built
// from the store alone.
const char* const kVectorRoots[] = {
    "keys/cacert.pem",
    "merlin-xmldsig-twenty-three/certs/ca.pem",
    "merlin-xmldsig-twenty-three/certs/merlin.pem",
    "phaos-xmldsig-three/certs/rsa-ca-cert.der",
    "phaos-xmldsig-three/certs/dsa-ca-cert.der",
};
const char* const kVectorCertificates[] = {
    "keys/ca2cert.pem",
    "keys/rsa/rsa-2048-cert.pem",
    "keys/rsa/rsa-4096-cert.pem",
    "keys/rsa/rsa-expired-cert.pem",
    "keys/dsa/dsa-1024-cert.pem",
    "keys/dsa/dsa-2048-cert.pem",
    "keys/dsa/dsa-3072-cert.pem",
    "keys/ec/ec-prime256v1-cert.pem",
    "keys/ec/ec-prime384v1-cert.pem",
    "keys/ec/ec-prime521v1-cert.pem",
    "merlin-xmldsig-twenty-three/certs/badb.pem",
    "merlin-xmldsig-twenty-three/certs/balor.pem",
    "merlin-xmldsig-twenty-three/certs/bres.pem",
    "merlin-xmldsig-twenty-three/certs/lugh-cert.pem",
    "merlin-xmldsig-twenty-three/certs/macha.pem",
    "merlin-xmldsig-twenty-three/certs/morigu.pem",
    "merlin-xmldsig-twenty-three/certs/nemain.pem",
    "phaos-xmldsig-three/certs/rsa-cert.der",
    "phaos-xmldsig-three/certs/dsa-cert.der",
};

struct NamedSignerVector {
    const char* file;  // below the vectors' folder
    int error;
    const char* status;
    bool xmlsecVerifies;  // with the same certificates as trusted and untrusted PEM files
};

// Every vector whose KeyInfo names its signer by X509IssuerSerial, X509SKI, X509SubjectName
// or X509Digest and carries no certificate.  None of these verdicts moves with today's date:
// the expired certificates expired years ago, the others run to 2126.
// clang-format off
const NamedSignerVector kNamedSigners[] = {
    // Verifies with the rsa-4096 certificate from CA.  KeyInfo names the whole chain (signer,
    // second-level CA, root), each by issuer and serial or by its digest (SHA-1 to SHA-512,
    // SHA-224 and SHA-3 too): the one whose key verifies is the signer.  Time good; the chain
    // reaches the trusted root, but the signer's certificate outlives its issuer's by minutes
    // (not nested in time, -17).  xmlsec1, which does not check nesting, verifies the ones
    // named otherwise than by X509Digest, which it does not take.
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha1.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha224.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha256.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha384.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha512.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_224.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_256.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_384.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-digest-sha3_512.xml", -17, "101X", false},
    {"aleksey-xmldsig-01/enveloped-x509-issuerserial.xml", -17, "101X", true},
    {"aleksey-xmldsig-01/enveloped-x509-ski.xml", -17, "101X", true},
    {"aleksey-xmldsig-01/enveloped-x509-subjectname.xml", -17, "101X", true},
    // The same with the rsa-2048 certificate.
    {"aleksey-xmldsig-01/x509data-sn-test.xml", -17, "101X", true},
    // Verifies with phaos' RSA client certificate, named by its SHA-256 digest: it expired in
    // 2012 and its CA in 2010 (time 0, -26).
    {"xmldsig11-interop-2012/signature-enveloping-x509digest-rsa.xml", -26, "001X", false},
    // The DSA certificate is found, but it and its CA expired in 2012 (time 0; the chain's
    // only fault is time, -16), and a reference names a web resource, which nothing reaches
    // here: the value is not checked.  xmlsec1 stops at that reference too.
    {"merlin-xmldsig-twenty-three/signature-x509-is.xml", -16, "000X", false},
    {"merlin-xmldsig-twenty-three/signature-x509-sn.xml", -16, "000X", false},
    {"merlin-xmldsig-twenty-three/signature-x509-ski.xml", -16, "000X", false},
    // The RSA client certificate is found, expired (time 0, -26); the value does not verify
    // here, as in the rows above of the same signatures with their certificate carried (the
    // manifest names a web resource, which nothing reaches here).  xmlsec1 stops at the
    // manifest's references too.
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-issuer-serial.xml", -26, "000X", false},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-ski.xml", -26, "000X", false},
    {"phaos-xmldsig-three/signature-rsa-manifest-x509-data-subject-name.xml", -26, "000X", false},
};
// clang-format on

// The vectors' certificates in the store of PublicVectorsTest's scratch folder, and as PEM
// files for xmlsec1.
class PublicVectorsInStoreTest : public PublicVectorsTest {
  protected:
    void SetUp() override {
        PublicVectorsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        const char* storeDir = std::getenv("NOTAR2_STORE_DIR");
        ASSERT_NE(storeDir, nullptr);
        TestStore store(storeDir);
        const auto install = [&](const char* file, const char* folder, const char* option) {
            const std::string pem = pemOf(kVectors / file);
            ASSERT_FALSE(pem.empty()) << file;
            // Two folders hold an "rsa-cert": the name keeps the folder.
            const std::string name = fs::path(file).parent_path().filename().string() + "-" +
                                     fs::path(file).stem().string() + ".pem";
            store.addRaw(folder, name, pem);
            xmlsecOptions_.push_back(option);
            xmlsecOptions_.push_back(scratch_.write(name, pem).string());
        };
        for (const char* root : kVectorRoots) {
            install(root, "ROOT", "--trusted-pem");
        }
        for (const char* cert : kVectorCertificates) {
            install(cert, "CA", "--untrusted-pem");
        }
    }

    std::vector<std::string> xmlsecOptions_;
};

TEST_F(PublicVectorsInStoreTest, NamedSignersAreFoundInTheStore) {
    std::set<std::string> rows;
    for (const NamedSignerVector& vector : kNamedSigners) {
        SCOPED_TRACE(vector.file);
        rows.insert(vector.file);
        const fs::path file = kVectors / vector.file;
        ASSERT_TRUE(fs::is_regular_file(file)) << "the vector is missing: " << file;
        const Verdict verdict = verify(file, nullptr);
        EXPECT_EQ(verdict.error, vector.error) << engine_.errorMessage();
        EXPECT_EQ(verdict.status, vector.status);
        const ProgramRun xmlsec = xmlsecVerify(file, xmlsecOptions_);
        EXPECT_EQ(xmlsec.exitCode == 0, vector.xmlsecVerifies) << xmlsec.output;
    }
    // Every vector that names its signer without carrying a certificate has its row.
    for (const char* folder : kFolders) {
        for (const auto& entry : fs::directory_iterator(kVectors / folder)) {
            if (entry.path().extension() != ".xml") {
                continue;
            }
            const std::string text = readFile(entry.path());
            const bool named = text.find("X509IssuerSerial>") != std::string::npos ||
                               text.find("X509SKI>") != std::string::npos ||
                               text.find("X509SubjectName>") != std::string::npos ||
                               text.find("X509Digest") != std::string::npos;
            if (named && text.find("X509Certificate>") == std::string::npos) {
                const std::string document =
                    std::string(folder) + "/" + entry.path().filename().string();
                EXPECT_EQ(rows.count(document), 1u) << document;
            }
        }
    }
}

// A program that uses the signature library itself keeps it started after the engine is
// unloaded: the library's handlers are then its own again, none of the engine's code.
TEST(SignatureLibraryTest, ItsHandlersComeBackWhenTheEngineGoes) {
    const ScratchDir scratch;  // not the fixture: its engine would stay loaded
    xercesc::XMLPlatformUtils::Initialize();
    XSECPlatformUtils::Initialise();
    {
        EngineLibrary engine;
        ASSERT_TRUE(engine.complete()) << engine.loadError();
        const fs::path file =
            kVectors / "xmldsig11-interop-2012/signature-enveloping-hmac-sha1-truncated160.xml";
        NOTAR_PROP prop = makeRequest(file.c_str(), 0);
        prop.hmacPassword = "testkey";
        EXPECT_EQ(engine.verify(prop).error(), 1);
    }
    for (const char* uri : {URI_ID_HMAC_SHA1, URI_ID_HMAC_SHA512, URI_ID_DSA_SHA256,
                            "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1",
                            "http://www.w3.org/2007/05/xmldsig-more#sha3-512"}) {
        SCOPED_TRACE(uri);
        const XMLCh* name = xercesc::XMLString::transcode(uri);
        const XSECAlgorithmHandler* handler =
            XSECPlatformUtils::g_algorithmMapper->mapURIToHandler(name);
        ASSERT_NE(handler, nullptr);
        // The library's class, not one of the engine's, whose code may be gone.
        EXPECT_EQ(std::string(typeid(*handler).name()).find("notar2"), std::string::npos)
            << typeid(*handler).name();
        delete handler->clone();
        xercesc::XMLString::release(const_cast<XMLCh**>(&name));
    }
    XSECPlatformUtils::Terminate();
    xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace
}  // namespace notar2::test
