// A certificate authority for the tests, made at run time: certificates, CRLs and the user's
// certificate store on disk.  Everything is built with OpenSSL, so the toolkit reads what a
// real issuer would hand out, and a test can bend exactly the field it is about.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace notar2::test {

inline constexpr long kHour = 3600;
inline constexpr long kDay = 24 * kHour;
inline constexpr long kYear = 365 * kDay;

// An X.509 certificate and (optionally) its private key, RSA or elliptic-curve.  Copies share
// both.
class TestCertificate {
  public:
    TestCertificate() = default;  // empty: x509() and key() are null
    TestCertificate(std::shared_ptr<X509> x509, std::shared_ptr<EVP_PKEY> key);

    X509* x509() const { return x509_.get(); }
    EVP_PKEY* key() const { return key_.get(); }  // null for a certificate without one

    std::string pem() const;                 // "-----BEGIN CERTIFICATE-----..."
    std::vector<unsigned char> der() const;  // the certificate as signed
    std::string keyPem() const;              // unencrypted PKCS#8 PEM; "" without key
    std::string thumbprintHex() const;       // SHA-1 of der(), 40 lower-case hex digits
    std::string base64Der() const;           // Base64 of der(), no line breaks
    std::string commonName() const;          // of the subject, UTF-8
    std::string serialDecimal() const;       // the serial number in decimal

    // The same certificate without its private key, as a store holds someone else's.
    TestCertificate withoutKey() const { return TestCertificate(x509_, nullptr); }

  private:
    std::shared_ptr<X509> x509_;
    std::shared_ptr<EVP_PKEY> key_;
};

struct CertificateSpec {
    std::string commonName;
    const TestCertificate* issuer = nullptr;  // null: self-signed; otherwise needs a key
    // CA: basicConstraints CA:TRUE, keyUsage keyCertSign+cRLSign.
    // End-entity: CA:FALSE, digitalSignature+nonRepudiation.
    bool isCA = false;
    long notBeforeOffset = -3600;            // seconds relative to now
    long notAfterOffset = 365L * 24 * 3600;  // seconds relative to now
    // One inner vector per distribution point, holding the URIs of its fullName in order,
    // e.g. {{"ldap://x/y", "http://a/b.crl"}} or {{"http://a"}, {"http://b"}}.  An empty
    // inner vector gives a point whose fullName lists no URI.  Empty: no extension.
    std::vector<std::vector<std::string>> crlDistributionPoints;
    // OIDs or short names ("codeSigning", "emailProtection").  Empty: no extension.
    std::vector<std::string> extendedKeyUsages;
    // Marks extendedKeyUsage critical, as a time-stamping authority's certificate needs.
    bool criticalExtendedKeyUsage = false;
    bool corruptSignature = false;  // flip a bit of the signature after signing
    int keyBits = 2048;
    bool ellipticKey = false;     // an elliptic-curve key instead of RSA; keyBits is not used
    std::string curve = "P-256";  // with ellipticKey: "P-256", "P-384", "P-521" or any curve
                                  // name OpenSSL knows ("secp256k1")
    long serial = 0;              // 0: a random positive serial
    std::string serialHex;        // when set, the serial as hex digits ("01a2"); overrides serial
    // Keys are slow to make, so they are pooled for the process by (commonName, keyBits or
    // curve): certificates with the same common name share a key, as a renewed certificate
    // does.  A certificate never gets its issuer's key.  Set freshKey for a key of its own,
    // e.g. for an impostor that copies another certificate's name.
    bool freshKey = false;
    // A subject key made elsewhere, e.g. on a token: the certificate certifies it and the
    // TestCertificate has no private key.  Needs an issuer; keyBits, curve and freshKey are
    // not used.
    std::shared_ptr<EVP_PKEY> publicKey;
};

// Builders for the common cases: named("Alice"), validFor(named("Old"), -kDay, -kHour),
// withEllipticKey(named("Eve"), "P-384").
CertificateSpec named(std::string commonName);
CertificateSpec validFor(CertificateSpec spec, long notBeforeOffset, long notAfterOffset);
CertificateSpec withPoints(CertificateSpec spec,
                           std::vector<std::vector<std::string>> crlDistributionPoints);
CertificateSpec withEllipticKey(CertificateSpec spec, std::string curve = "P-256");

// Throws std::invalid_argument for an issuer without key, a publicKey without issuer, an
// unknown key usage name or an unknown curve, and std::runtime_error when OpenSSL fails.
TestCertificate makeCertificate(const CertificateSpec& spec);

struct CrlSpec {
    const TestCertificate* issuer = nullptr;      // signs the CRL; needs a key
    std::vector<const TestCertificate*> revoked;  // their serials are listed as revoked
    long thisUpdateOffset = -60;                  // seconds relative to now
    long nextUpdateOffset = 7L * 24 * 3600;       // seconds relative to now
    bool corruptSignature = false;
    long crlNumber = 1;
};

// A current CRL of `issuer` that lists `revoked`.
CrlSpec crlOf(const TestCertificate& issuer, std::vector<const TestCertificate*> revoked = {});

// A v2 CRL signed with SHA-256, in DER.
std::vector<unsigned char> makeCrl(const CrlSpec& spec);
// The same CRL as "-----BEGIN X509 CRL-----" PEM.
std::string crlPem(const std::vector<unsigned char>& der);

// The user's certificate store on disk, as the toolkit reads it: a root folder with the
// sub-folders MY/, CA/ and ROOT/, created with mode 0700 when missing.
// - MY: "<name>.pem" with the PEM certificate, followed by its PKCS#8 private key when
//   withKey is true and the certificate has one.  Mode 0600.
// - CA: intermediate certificates as "<name>.pem" ("<name>.der" when asDer) and CRLs as
//   "<name>.crl" (DER).  Mode 0644.
// - ROOT: trusted certificates as "<name>.pem".  Mode 0644.
// Existing files are overwritten.
class TestStore {
  public:
    explicit TestStore(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    std::filesystem::path addToMy(const TestCertificate& cert, const std::string& name,
                                  bool withKey = true);
    std::filesystem::path addToCa(const TestCertificate& cert, const std::string& name,
                                  bool asDer = false);
    std::filesystem::path addToRoot(const TestCertificate& cert, const std::string& name);
    std::filesystem::path addCrl(const std::vector<unsigned char>& der, const std::string& name);
    // Writes arbitrary bytes to <root>/<folder>/<fileName>, for broken store files.  The
    // folder is created when missing; files in MY get mode 0600, others 0644.
    std::filesystem::path addRaw(const std::string& folder, const std::string& fileName,
                                 const std::string& bytes);

  private:
    std::filesystem::path root_;
};

// A ready-made hierarchy for chain tests: root CA (trusted) -> intermediate CA -> end-entity
// certificates.  Validities nest: root now-2 days .. now+10 years, intermediate now-1 day ..
// now+5 years, end-entity by default now-1 hour .. now+1 year.
struct TestHierarchy {
    static constexpr const char* kRootName = "Notar2 Test Root CA";
    static constexpr const char* kIntermediateName = "Notar2 Test Intermediate CA";

    TestCertificate root;
    TestCertificate intermediate;

    // The intermediate names intermediateCrlUrl as its CRL distribution point when given.
    explicit TestHierarchy(const std::string& intermediateCrlUrl = "");

    // A certificate issued by the intermediate (spec.issuer is set here).
    TestCertificate issue(CertificateSpec spec) const;
    // The root into ROOT/ as "root.pem", the intermediate into CA/ as "intermediate.pem".
    void install(TestStore& store) const;
};

}  // namespace notar2::test
