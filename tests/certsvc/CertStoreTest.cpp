// The stores on disk as the certificate services read and write them, and the chain status
// they report, over certificates made at run time.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FilePermissions.h"
#include "ScratchDir.h"
#include "notar2/certsvc.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

// Either encoding is accepted, and the value is passed wherever a certificate, CRL or extension is
// read from bytes.
constexpr uint32_t kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Declare a Store before the contexts taken from it. Locals are destroyed in reverse order, so the
// contexts are then freed before their store is closed.
struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<CertStore, StoreCloser>;
// std::unique_ptr skips its deleter for null, so a Cert can wrap the null that a failed lookup or
// a finished enumeration returns.
struct CertReleaser {
    void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};
using Cert = std::unique_ptr<const CERT_CONTEXT, CertReleaser>;
struct ChainReleaser {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};

// A null issuer gives a self-signed CA. Otherwise the spec keeps only the pointer, so the issuer
// has to stay alive until makeCertificate has signed with it.
CertificateSpec caNamed(const char* commonName, const TestCertificate* issuer) {
    CertificateSpec spec = named(commonName);
    spec.issuer = issuer;
    spec.isCA = true;
    // Wide enough that certificates made after it still lie within it.
    spec.notBeforeOffset = -kDay;
    // The multiplication starts from a long. The offsets are seconds relative to now, and this one
    // is roughly five years.
    spec.notAfterOffset = 5L * 365 * kDay;
    return spec;
}

// Offsets are seconds relative to now, and a negative one lies in the past. With thisUpdate at
// -kDay and nextUpdate at -60 the list went out of date a minute ago; with the default it stays
// current for a week.
CrlSpec issuedAt(CrlSpec spec, long thisUpdate, long nextUpdate = 7 * kDay) {
    spec.thisUpdateOffset = thisUpdate;
    spec.nextUpdateOffset = nextUpdate;
    return spec;
}

// The result is empty when the store cannot be opened, so a test can check it directly as true or
// false.
Store openStore(const char* name) { return Store(CertOpenSystemStoreA(0, name)); }

// Names come back in the store's own enumeration order, which the tests compare as well as the
// names themselves.
std::vector<std::string> commonNames(HCERTSTORE store) {
    std::vector<std::string> names;
    // Each call frees the context passed in as the previous one, so the loop needs no free of its
    // own as long as it runs to the end. Leaving it early would leak the current context.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c)) {
        // The size passed below counts the terminating null, so a name has room for 255
        // characters.
        char name[256];
        CertGetNameStringA(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
        names.push_back(name);
    }
    return names;
}

// The encoded bytes live only until this function returns, so callers depend on the context
// holding its own copy of them.
Cert contextOf(const TestCertificate& cert) {
    const auto der = cert.der();
    return Cert(
        CertCreateCertificateContext(kEncoding, der.data(), static_cast<uint32_t>(der.size())));
}

// Each test gets a new fixture object, and with it a scratch folder and store folders that no
// other test has written to.
class CertStoreTest : public ::testing::Test {
  protected:
    // This has to stay declared before store_, whose initializer uses its path. Members are built
    // in declaration order and destroyed in reverse, so the folder also outlasts the store.
    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
};

TEST_F(CertStoreTest, EnumeratesInFileNameOrderAndFindsByThumbprint) {
    const auto a = makeCertificate(named("Alice"));
    const auto b = makeCertificate(named("Bob"));
    const auto c = makeCertificate(named("Carol"));
    // The files are written in the order b, c, a, so a store that listed them in order of creation
    // would give Bob, Carol, Alice and fail.
    store_.addToMy(b, "b");
    store_.addToMy(c, "c");
    store_.addToMy(a, "a");
    const Store my = openStore("MY");
    ASSERT_TRUE(my);
    EXPECT_EQ(commonNames(my.get()), (std::vector<std::string>{"Alice", "Bob", "Carol"}));

    unsigned char hash[20];
    uint32_t size = sizeof hash;
    // The inner call returns the first certificate, Alice. The outer call takes it as the previous
    // one, frees it and returns the second, Bob, which is the only context left to release.
    const Cert bob(
        CertEnumCertificatesInStore(my.get(), CertEnumCertificatesInStore(my.get(), nullptr)));
    // The size goes in as the buffer's capacity of 20 bytes and comes back as the length written,
    // which the search blob below reuses.
    ASSERT_TRUE(CertGetCertificateContextProperty(bob.get(), CERT_SHA1_HASH_PROP_ID, hash, &size));
    std::string hex;
    // Each byte becomes two lower-case digits with a leading zero kept, so 0x0a gives "0a" and the
    // 20 bytes give 40 characters. The third element of the buffer holds the terminating null.
    for (unsigned char byte : hash) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    EXPECT_EQ(hex, b.thumbprintHex());

    CRYPT_DATA_BLOB wanted{size, hash};
    const Cert found(
        CertFindCertificateInStore(my.get(), kEncoding, 0, CERT_FIND_SHA1_HASH, &wanted, nullptr));
    ASSERT_TRUE(found);
    // The pointers are compared, not the contents: both contexts have to refer to the same
    // certificate object held by the store.
    EXPECT_EQ(found->pObject, bob->pObject);
}

// The number at the front of each file name fixes the listing order, so the certificate with the
// foreign key comes before the good one. Every other file in MY has to vanish from the listing
// without making the open fail.
TEST_F(CertStoreTest, BrokenFilesAreSkippedAndForeignKeysIgnored) {
    const auto good = makeCertificate(named("Good"));
    const auto other = makeCertificate(named("Other"));
    const std::string pem = good.pem();
    store_.addRaw("MY", "1-garbage.pem", "this is no certificate");
    // Half of the text still has the opening PEM line but has lost the closing one, so it looks
    // like a certificate until it is parsed.
    store_.addRaw("MY", "2-truncated.pem", pem.substr(0, pem.size() / 2));
    // The certificate and the key are each well formed but do not belong together. The certificate
    // is still expected in the listing, only without a key.
    store_.addRaw("MY", "3-foreign-key.pem", other.pem() + good.keyPem());
    store_.addRaw("MY", "4-empty.pem", "");
    store_.addToMy(good, "5-good");
    const auto unreadable =
        store_.addRaw("MY", "6-unreadable.pem", makeCertificate(named("Hidden")).pem());
    // Root reads files whatever their mode, so this case means something only when the process is
    // really bound by file modes while the store is opened.
    fs::permissions(unreadable, fs::perms::none);
    fs::create_directory(unreadable.parent_path() / "7-folder.pem");
    fs::create_symlink("nowhere.pem", unreadable.parent_path() / "8-dangling.pem");
    store_.addRaw("CA", "broken.crl", "not a revocation list");

    // It is created after the files have been prepared and before the first store is opened, and
    // it lives until the test ends.
    const FileModesEnforced asAnyUser;
    const Store my = openStore("MY");
    ASSERT_TRUE(my);
    EXPECT_EQ(commonNames(my.get()), (std::vector<std::string>{"Other", "Good"}));
    const Store ca = openStore("CA");
    ASSERT_TRUE(ca);
    uint32_t flags = 0;
    // The broken file is the only CRL in the folder, so a null result shows that it was dropped
    // while the store itself still opened.
    EXPECT_EQ(CertGetCRLFromStore(ca.get(), nullptr, nullptr, &flags), nullptr);

    // The first entry is Other, from 3-foreign-key.pem. Asking for its key must fail with the
    // error for a missing key, not hand out the key that lay beside it.
    const Cert foreign(CertEnumCertificatesInStore(my.get(), nullptr));
    HCRYPTPROV prov = 0;
    uint32_t keySpec = 0;
    EXPECT_FALSE(
        CryptAcquireCertificatePrivateKey(foreign.get(), 0, nullptr, &prov, &keySpec, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_NO_KEY_PROPERTY);

    // Enumeration frees the context it is given, but foreign still owns its own reference. Passing
    // a duplicate lets the call consume that one and avoids a double free.
    const Cert mine(
        CertEnumCertificatesInStore(my.get(), CertDuplicateCertificateContext(foreign.get())));
    ASSERT_TRUE(
        CryptAcquireCertificatePrivateKey(mine.get(), 0, nullptr, &prov, &keySpec, nullptr));
    EXPECT_EQ(keySpec, AT_SIGNATURE);
    HCRYPTKEY key = 0;
    EXPECT_FALSE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &key)) << "no exchange key";
    ASSERT_TRUE(CryptGetUserKey(prov, keySpec, &key));
    // The returned object carries a reference that the caller has to drop with EVP_PKEY_free,
    // separate from destroying the key handle and releasing the provider.
    auto* object = static_cast<EVP_PKEY*>(CryptGetKeyObject(key));
    ASSERT_NE(object, nullptr);
    // EVP_PKEY_eq gives 1 for equal keys, 0 for different ones and a negative value when they
    // cannot be compared, so the test asks for exactly 1.
    EXPECT_EQ(EVP_PKEY_eq(object, good.key()), 1);
    EVP_PKEY_free(object);
    CryptDestroyKey(key);
    CryptReleaseContext(prov, 0);
}

// Follows one certificate through its life on disk: added, refused a second time, given its key,
// read back by a second open and deleted together with its file.
TEST_F(CertStoreTest, CertificatesAndKeysAreAddedAndRemoved) {
    const auto cert = makeCertificate(named("Imported"));
    const auto der = cert.der();
    const std::string key = cert.keyPem();
    const Store my = openStore("MY");
    PCCERT_CONTEXT added = nullptr;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(my.get(), kEncoding, der.data(),
                                                 static_cast<uint32_t>(der.size()),
                                                 CERT_STORE_ADD_NEW, &added));
    // Owns the context from here on. The raw pointer is still used below, which is valid because
    // the owner lives until the end of the test.
    const Cert owner(added);
    EXPECT_FALSE(CertAddEncodedCertificateToStore(my.get(), kEncoding, der.data(),
                                                  static_cast<uint32_t>(der.size()),
                                                  CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);

    const auto other = makeCertificate(named("Stranger"));
    const std::string foreignKey = other.keyPem();
    // The wrong key is tried first, so the success that follows also shows that a refused key
    // leaves the certificate able to take its own.
    EXPECT_FALSE(CertSetPrivateKey(added, reinterpret_cast<const unsigned char*>(foreignKey.data()),
                                   static_cast<uint32_t>(foreignKey.size())));
    ASSERT_TRUE(CertSetPrivateKey(added, reinterpret_cast<const unsigned char*>(key.data()),
                                  static_cast<uint32_t>(key.size())));

    // The store chooses the file name itself: the SHA-1 thumbprint in lower-case hex followed by
    // .pem. Certificate and key share this one file, which is why its mode matters.
    const fs::path file = store_.root() / "MY" / (cert.thumbprintHex() + ".pem");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask removes the file type bits that stat reports in the same field and leaves only the
    // permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a private key is readable by its owner only";

    // A fresh open reads the key back from the file.
    const Store reopened = openStore("MY");
    const Cert listed(CertEnumCertificatesInStore(reopened.get(), nullptr));
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(
        CryptAcquireCertificatePrivateKey(listed.get(), 0, nullptr, &prov, nullptr, nullptr));
    CryptReleaseContext(prov, 0);

    // Deleting consumes the context it is given, whether or not it succeeds. The duplicate is
    // handed over and listed goes on owning its own reference.
    EXPECT_TRUE(CertDeleteCertificateFromStore(CertDuplicateCertificateContext(listed.get())));
    EXPECT_FALSE(fs::exists(file));
}

// A certificate's key as the engine reaches it: stored with the certificate through the
// store functions, then a provider context, the signature key's handle and its key object,
// which signs what the certificate's public key verifies.
struct KeyCase {
    // Also becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, hence P_256 with no hyphen.
    const char* name;
    CertificateSpec spec;
    int baseId;
    // The size of the key as OpenSSL reports it in bits. For P-521 that is 521, which is not a
    // multiple of eight.
    int bits;
};

const KeyCase kKeyCases[] = {
    {"RSA_2048", named("RSA Holder"), EVP_PKEY_RSA, 2048},
    {"P_256", withEllipticKey(named("P-256 Holder"), "P-256"), EVP_PKEY_EC, 256},
    {"P_384", withEllipticKey(named("P-384 Holder"), "P-384"), EVP_PKEY_EC, 384},
    {"P_521", withEllipticKey(named("P-521 Holder"), "P-521"), EVP_PKEY_EC, 521},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Without it a failure would print the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyHandleTest : public CertStoreTest, public ::testing::WithParamInterface<KeyCase> {};

// Signs a fixed text with the given key and verifies it with the public key in the certificate, so
// it returns true only when the two belong together and the key can really sign. Any OpenSSL
// failure also gives false.
bool signsForItsCertificate(EVP_PKEY* key, X509* cert) {
    using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
    static constexpr unsigned char kData[] = "signed by the stored key";
    // The key's size is the upper limit for a signature. An ECDSA signature is often shorter, for
    // instance 70 or 71 bytes where P-256 allows 72, so signing sets length to the real count and
    // verification has to use that count.
    std::vector<unsigned char> signature(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    std::size_t length = signature.size();
    const MdContext signing(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (EVP_DigestSignInit(signing.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(signing.get(), signature.data(), &length, kData, sizeof kData) != 1) {
        return false;
    }
    const MdContext verifying(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The public key is borrowed from the certificate and must not be freed. Verification returns
    // 0 for a wrong signature and may return a negative value on an error, so both results are
    // compared with 1.
    return EVP_DigestVerifyInit(verifying.get(), nullptr, EVP_sha256(), nullptr,
                                X509_get0_pubkey(cert)) == 1 &&
           EVP_DigestVerify(verifying.get(), signature.data(), length, kData, sizeof kData) == 1;
}

TEST_P(KeyHandleTest, StoredKeyHasTheSignatureKeyHandles) {
    const TestHierarchy pki;
    pki.install(store_);
    const TestCertificate cert = pki.issue(GetParam().spec);
    const auto der = cert.der();
    const std::string keyPem = cert.keyPem();
    {
        // This store and the added context are gone at the end of the block, so the second open
        // below cannot take the key from their memory.
        const Store my = openStore("MY");
        PCCERT_CONTEXT added = nullptr;
        ASSERT_TRUE(CertAddEncodedCertificateToStore(my.get(), kEncoding, der.data(),
                                                     static_cast<uint32_t>(der.size()),
                                                     CERT_STORE_ADD_NEW, &added));
        const Cert owner(added);
        // The stranger's key has the same algorithm and curve as the case's own, so only a
        // comparison of the keys themselves can tell them apart. A check of the key type alone
        // would let it through.
        const auto other = makeCertificate(
            GetParam().spec.ellipticKey ? withEllipticKey(named("Stranger"), GetParam().spec.curve)
                                        : named("Stranger"));
        const std::string foreignKey = other.keyPem();
        EXPECT_FALSE(CertSetPrivateKey(added,
                                       reinterpret_cast<const unsigned char*>(foreignKey.data()),
                                       static_cast<uint32_t>(foreignKey.size())));
        EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
        ASSERT_TRUE(CertSetPrivateKey(added, reinterpret_cast<const unsigned char*>(keyPem.data()),
                                      static_cast<uint32_t>(keyPem.size())));
    }

    // A fresh open reads the key back from the file.
    const Store my = openStore("MY");
    const Cert stored(CertEnumCertificatesInStore(my.get(), nullptr));
    ASSERT_TRUE(stored);
    // With a null buffer the call reports only whether the property exists and how large it is.
    // For this certificate it stands for a stored private key.
    uint32_t size = 0;
    EXPECT_TRUE(CertGetCertificateContextProperty(stored.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr,
                                                  &size));
    HCRYPTPROV prov = 0;
    uint32_t keySpec = 0;
    int callerFrees = 0;
    ASSERT_TRUE(
        CryptAcquireCertificatePrivateKey(stored.get(), 0, nullptr, &prov, &keySpec, &callerFrees));
    EXPECT_EQ(keySpec, AT_SIGNATURE);
    // A value of 1 means the provider handle belongs to the caller, which is why it is released
    // below.
    EXPECT_EQ(callerFrees, 1);
    HCRYPTKEY key = 0;
    // The stored key is offered for signing only. Asking for an exchange key fails with its own
    // error, and the same provider then still hands out the signature key.
    EXPECT_FALSE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &key));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    ASSERT_TRUE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
    CryptReleaseContext(prov, 0);  // the key handle keeps its key

    auto* object = static_cast<EVP_PKEY*>(CryptGetKeyObject(key));
    CryptDestroyKey(key);  // the object keeps a reference of its own
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(object, cert.key()), 1);
    EXPECT_EQ(EVP_PKEY_get_base_id(object), GetParam().baseId);
    EXPECT_EQ(EVP_PKEY_get_bits(object), GetParam().bits);
    EXPECT_TRUE(signsForItsCertificate(object, cert.x509()));
    EVP_PKEY_free(object);

    // Match all of zero usages, which means that the caller demands no particular usage of the
    // chain.
    CERT_CHAIN_PARA para{sizeof(CERT_CHAIN_PARA), {USAGE_MATCH_TYPE_AND, {0, nullptr}}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, stored.get(), nullptr, nullptr, &para, 0, nullptr,
                                        &chain));
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, CERT_TRUST_NO_ERROR);
    // The issued certificate, the intermediate and the root. The last two come from the store
    // folders that the hierarchy was installed into.
    EXPECT_EQ(chain->cElement, 3u);
    CertFreeCertificateChain(chain);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHandleTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CertStoreTest, StoreFoldersAreCreatedPrivate) {
    // Without the variable the store falls back to a folder under the user's home, which the path
    // expected below places inside the scratch folder.
    unsetenv("NOTAR2_STORE_DIR");
    const Store my = openStore("MY");
    ASSERT_TRUE(my);
    const fs::path folder = scratch_.path() / ".local/share/notar2/store/MY";
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A name that is not one of the known stores gives no store at all, where a known name gets
    // its folder created.
    EXPECT_FALSE(openStore("OTHER"));
    // A plain file stands where the store's root folder should be, so no CA folder can be made
    // below it and the open has to report failure.
    scratch_.write("not-a-folder", "");
    setenv("NOTAR2_STORE_DIR", (scratch_.path() / "not-a-folder").c_str(), 1);
    EXPECT_FALSE(openStore("CA"));
}

TEST_F(CertStoreTest, CrlIsAddedOnlyWhenNewer) {
    const TestHierarchy pki;
    // The three lists differ in their issue time: two hours, one hour and one minute ago. All of
    // them are current for another week, so only that time can decide which one wins.
    const auto older = makeCrl(issuedAt(crlOf(pki.intermediate), -2 * kHour));
    const auto current = makeCrl(issuedAt(crlOf(pki.intermediate), -kHour));
    const auto newer = makeCrl(issuedAt(crlOf(pki.intermediate), -60));
    const Store ca = openStore("CA");
    ASSERT_TRUE(ca);
    auto add = [&](const std::vector<unsigned char>& crl) {
        return CertAddEncodedCRLToStore(ca.get(), kEncoding, crl.data(),
                                        static_cast<uint32_t>(crl.size()), CERT_STORE_ADD_NEWER,
                                        nullptr);
    };
    // Returns the contents of every file in the CA folder, so one comparison checks both which
    // list is stored and that no second file is lying beside it.
    auto storedFiles = [&] {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(store_.root() / "CA")) {
            files.push_back(scratch_.read(fs::relative(entry.path(), scratch_.path())));
        }
        return files;
    };

    ASSERT_TRUE(add(current));
    // The list that is already stored counts as not newer, just like the older one, so both are
    // refused with the same error and the file stays as it was.
    for (const auto* same : {&current, &older}) {
        EXPECT_FALSE(add(*same));
        EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
    }
    EXPECT_EQ(storedFiles(),
              (std::vector<std::string>{std::string(current.begin(), current.end())}));
    ASSERT_TRUE(add(newer));
    // Still exactly one file: the newer list has taken the place of the stored one and was not
    // added next to it.
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{std::string(newer.begin(), newer.end())}));

    const std::string junk = "junk";
    EXPECT_FALSE(CertAddEncodedCRLToStore(ca.get(), kEncoding,
                                          reinterpret_cast<const unsigned char*>(junk.data()), 4,
                                          CERT_STORE_ADD_NEWER, nullptr));
    // Input that cannot be decoded must not be mistaken for a list that is already there, since a
    // caller may treat that answer as harmless.
    EXPECT_NE(GetLastError(), CRYPT_E_EXISTS);
}

TEST_F(CertStoreTest, LookupsReportWhichChecksPassed) {
    const TestHierarchy pki;
    pki.install(store_);
    const auto leaf = pki.issue(named("Leaf"));
    // Issued a day ago and out of date for a minute, but properly signed, so exactly one of the
    // two checks on it fails.
    store_.addCrl(makeCrl(issuedAt(crlOf(pki.intermediate), -kDay, -60)), "stale");
    const Store ca = openStore("CA");
    const Cert subject = contextOf(leaf);

    // The flags work in both directions. On entry they name the checks to make, and on return a
    // bit is still set only if its check failed, so 0 means that everything asked for has passed.
    uint32_t flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    const Cert issuer(CertGetIssuerCertificateFromStore(ca.get(), subject.get(), nullptr, &flags));
    ASSERT_TRUE(issuer);
    EXPECT_EQ(flags, 0u);

    // The previous call cleared the bits, so they have to be set again or the next lookup would
    // check nothing.
    flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
    PCCRL_CONTEXT crl = CertGetCRLFromStore(ca.get(), issuer.get(), nullptr, &flags);
    ASSERT_NE(crl, nullptr);
    EXPECT_EQ(flags, CERT_STORE_TIME_VALIDITY_FLAG) << "signature good, out of date";
    CertFreeCRLContext(crl);

    // The subject is now the intermediate itself. Its issuer is the root, which lies in another
    // store, so the lookup finds nothing and returns null instead of setting a flag.
    flags = CERT_STORE_SIGNATURE_FLAG;
    EXPECT_EQ(CertGetIssuerCertificateFromStore(ca.get(), issuer.get(), nullptr, &flags), nullptr)
        << "the root is not in CA";
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
}

TEST_F(CertStoreTest, LookupsCheckTheSignaturesOfAnEllipticIssuer) {
    const TestHierarchy pki;
    const TestCertificate ca =
        makeCertificate(withEllipticKey(caNamed("EC CA", &pki.root), "P-384"));
    store_.addToCa(ca, "ec-ca");
    // The same spec is used twice and only the signature flag changes in between, so the good and
    // the forged certificate differ in nothing else that the lookup is asked about.
    CertificateSpec spec = withEllipticKey(named("EC Leaf"), "P-256");
    spec.issuer = &ca;
    const Cert subject = contextOf(makeCertificate(spec));
    spec.corruptSignature = true;
    const Cert forged = contextOf(makeCertificate(spec));
    CrlSpec badCrl = crlOf(ca);
    badCrl.corruptSignature = true;
    const auto good = makeCrl(crlOf(ca));
    const auto bad = makeCrl(badCrl);

    for (const auto& [name, child, crl, signatureFlags] :
         {std::tuple{"good", subject.get(), &good, 0u},
          std::tuple{"forged", forged.get(), &bad, CERT_STORE_SIGNATURE_FLAG}}) {
        SCOPED_TRACE(name);
        // The CRL of the previous round has to go before the next is written, and the store is
        // opened only after that. In the first round there is no such file, and fs::remove then
        // just returns false.
        fs::remove(store_.root() / "CA" / "ec-ca.crl");
        store_.addCrl(*crl, "ec-ca");
        const Store store = openStore("CA");
        uint32_t flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        const Cert issuer(CertGetIssuerCertificateFromStore(store.get(), child, nullptr, &flags));
        // An issuer is returned for the forged child too. A bad signature does not hide the match,
        // it only shows in the flags, so a caller has to look at both.
        ASSERT_TRUE(issuer);
        EXPECT_EQ(flags, signatureFlags);
        // Reset for the second lookup, because the first one has overwritten the value with its
        // result.
        flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG;
        PCCRL_CONTEXT found = CertGetCRLFromStore(store.get(), issuer.get(), nullptr, &flags);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(flags, signatureFlags);
        CertFreeCRLContext(found);
    }
}

TEST_F(CertStoreTest, DistributionPointsDecodeInOrder) {
    CertificateSpec spec = named("Points");
    // Three points: one with two addresses, one with none and one with an upper-case scheme. They
    // show that order is kept, that an empty point holds its place and that the text is not
    // normalized.
    spec.crlDistributionPoints = {
        {"ldap://dir.test/cn=crl", "http://a.test/first.crl"}, {}, {"HTTP://B.test/second.crl"}};
    const auto cert = makeCertificate(spec);
    const Cert context = contextOf(cert);
    const CERT_INFO* info = context->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_CRL_DIST_POINTS, info->cExtension, info->rgExtension);
    ASSERT_NE(extension, nullptr);
    CRL_DIST_POINTS_INFO* points = nullptr;
    uint32_t size = 0;
    // With the allocation flag the call reserves the memory itself and stores its address in
    // points, so the address of the pointer is passed and not a buffer.
    ASSERT_TRUE(CryptDecodeObjectEx(kEncoding, X509_CRL_DIST_POINTS, extension->Value.pbData,
                                    extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                                    &points, &size));
    // The empty point in the middle is counted as well. Dropping it would give 2 and move the
    // third point to index 1.
    ASSERT_EQ(points->cDistPoint, 3u);
    const CERT_ALT_NAME_INFO& first = points->rgDistPoint[0].DistPointName.FullName;
    ASSERT_EQ(first.cAltEntry, 2u);
    EXPECT_STREQ(first.rgAltEntry[0].pszURL, "ldap://dir.test/cn=crl");
    EXPECT_STREQ(first.rgAltEntry[1].pszURL, "http://a.test/first.crl");
    EXPECT_EQ(points->rgDistPoint[1].DistPointName.FullName.cAltEntry, 0u);
    EXPECT_STREQ(points->rgDistPoint[2].DistPointName.FullName.rgAltEntry[0].pszURL,
                 "HTTP://B.test/second.crl");
    EXPECT_EQ(points->rgDistPoint[2].DistPointName.FullName.rgAltEntry[0].dwAltNameChoice,
              CERT_ALT_NAME_URL);
    // One call releases the whole result. The names and addresses were read through it, so this
    // has to come after the last of those checks.
    LocalFree(points);

    const unsigned char junk[] = {0x30, 0x03, 0x01};
    EXPECT_FALSE(CryptDecodeObjectEx(kEncoding, X509_CRL_DIST_POINTS, junk, sizeof junk,
                                     CRYPT_DECODE_ALLOC_FLAG, nullptr, &points, &size));
}

// The chain engine's error status for certificates of the test hierarchy.
struct ChainCase {
    // Free text for reading. It is turned into a valid test name when the suite is instantiated,
    // and the names have to stay distinct after that.
    const char* name;
    // Builds the end certificate after the hierarchy has been installed, and may add further CA
    // certificates and CRLs to the store first. CAs made inside it are gone when it returns, so
    // the chain engine can find only those that were written to the store.
    std::function<TestCertificate(const TestHierarchy&, TestStore&)> make;
    uint32_t flags;
    // Compared for equality, so a status with one bit too many fails the case just as a missing
    // bit does.
    uint32_t expected;
};

// The cases without a revocation flag never ask for a CRL, so they need none. Where the flag is
// set it covers the end certificate only, which is why no case supplies a CRL from the root for
// the CA below it.
const ChainCase kChainCases[] = {
    {"valid", [](auto& pki, auto&) { return pki.issue(named("Valid")); }, 0, CERT_TRUST_NO_ERROR},
    {"expired",
     [](auto& pki, auto&) { return pki.issue(validFor(named("Expired"), -20 * kHour, -kHour)); }, 0,
     CERT_TRUST_IS_NOT_TIME_VALID},
    {"not yet valid",
     [](auto& pki, auto&) { return pki.issue(validFor(named("Early"), kHour, 2 * kDay)); }, 0,
     CERT_TRUST_IS_NOT_TIME_VALID},
    {"not time nested",
     [](auto& pki, auto&) {
         // Valid today, but the end lies 20 years ahead and so beyond that of its issuer. Only the
         // nesting of the periods is wrong, not the certificate's own time.
         return pki.issue(validFor(named("Outlives"), -kHour, 20L * 365 * kDay));
     },
     0, CERT_TRUST_IS_NOT_TIME_NESTED},
    {"bad signature",
     [](auto& pki, auto&) {
         CertificateSpec spec = named("Forged");
         spec.corruptSignature = true;
         return pki.issue(spec);
     },
     0, CERT_TRUST_IS_NOT_SIGNATURE_VALID},
    {"self-signed CA, untrusted",
     [](auto&, auto&) { return makeCertificate(caNamed("Self CA", nullptr)); }, 0,
     CERT_TRUST_IS_UNTRUSTED_ROOT},
    {"self-signed end certificate, untrusted",
     [](auto&, auto&) { return makeCertificate(named("Self")); }, 0, CERT_TRUST_IS_UNTRUSTED_ROOT},
    {"self-signed, untrusted and expired",
     [](auto&, auto&) { return makeCertificate(validFor(named("Old Self"), -kDay, -kHour)); }, 0,
     CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_TIME_VALID},
    {"intermediate missing",
     [](const TestHierarchy& pki, auto&) {
         // Signed by the trusted root but never written to the store. The engine cannot find the
         // next link, so the chain counts as incomplete and not as ending in an untrusted root.
         const TestCertificate unknownCa = makeCertificate(caNamed("Unknown CA", &pki.root));
         CertificateSpec spec = named("Lost");
         spec.issuer = &unknownCa;
         return makeCertificate(spec);
     },
     0, CERT_TRUST_IS_PARTIAL_CHAIN},
    {"usage outside the CA's",
     [](const TestHierarchy& pki, TestStore& store) {
         // The CA allows mail protection only and the certificate claims code signing, so no usage
         // is left that both allow. The caller asks for no usage, so the engine has to notice the
         // conflict by itself.
         CertificateSpec caSpec = caNamed("Mail CA", &pki.root);
         caSpec.extendedKeyUsages = {"emailProtection"};
         const TestCertificate mailCa = makeCertificate(caSpec);
         store.addToCa(mailCa, "mail-ca");
         CertificateSpec spec = named("Coder");
         spec.issuer = &mailCa;
         spec.extendedKeyUsages = {"codeSigning"};
         return makeCertificate(spec);
     },
     0, CERT_TRUST_IS_NOT_VALID_FOR_USAGE},
    {"revocation wanted, no CRL", [](auto& pki, auto&) { return pki.issue(named("Unchecked")); },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_REVOCATION_STATUS_UNKNOWN},
    {"revoked",
     [](auto& pki, TestStore& store) {
         // The certificate has to exist before the CRL, which names it as revoked. The CRL is
         // signed by the intermediate because that is the certificate's issuer.
         const auto cert = pki.issue(named("Revoked"));
         store.addCrl(makeCrl(crlOf(pki.intermediate, {&cert})), "current");
         return cert;
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_IS_REVOKED},
    {"not revoked",
     [](auto& pki, TestStore& store) {
         // A current CRL without this certificate is positive proof, so no bit is set. With no CRL
         // at all the same request gives the unknown status of the earlier case.
         const auto cert = pki.issue(named("Clean"));
         store.addCrl(makeCrl(crlOf(pki.intermediate)), "current");
         return cert;
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_NO_ERROR},
    {"expired and revoked",
     [](auto& pki, TestStore& store) {
         // Both findings have to be reported together: an expired certificate is still checked for
         // revocation.
         const auto cert = pki.issue(validFor(named("Both"), -20 * kHour, -kHour));
         store.addCrl(makeCrl(crlOf(pki.intermediate, {&cert})), "current");
         return cert;
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED},
    // Elliptic-curve keys, in the end certificate and in the CA that signs it and its CRL.
    {"P-256 key, not revoked",
     [](auto& pki, TestStore& store) {
         store.addCrl(makeCrl(crlOf(pki.intermediate)), "current");
         return pki.issue(withEllipticKey(named("EC Clean"), "P-256"));
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_NO_ERROR},
    {"P-384 key, expired",
     [](auto& pki, auto&) {
         return pki.issue(validFor(withEllipticKey(named("EC Expired"), "P-384"), -kDay, -kHour));
     },
     0, CERT_TRUST_IS_NOT_TIME_VALID},
    {"P-521 key, revoked",
     [](auto& pki, TestStore& store) {
         const auto cert = pki.issue(withEllipticKey(named("EC Revoked"), "P-521"));
         store.addCrl(makeCrl(crlOf(pki.intermediate, {&cert})), "current");
         return cert;
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_IS_REVOKED},
    {"P-256 key, self-signed, untrusted",
     [](auto&, auto&) { return makeCertificate(withEllipticKey(named("EC Self"))); }, 0,
     CERT_TRUST_IS_UNTRUSTED_ROOT},
    {"elliptic CA, valid and not revoked",
     [](auto& pki, TestStore& store) {
         // The CA's certificate is signed by the root, while the CA's own P-384 key signs both the
         // child and the CRL. Either signature failing to verify would set a bit here.
         const TestCertificate ca =
             makeCertificate(withEllipticKey(caNamed("EC CA", &pki.root), "P-384"));
         store.addToCa(ca, "ec-ca");
         store.addCrl(makeCrl(crlOf(ca)), "ec-ca");
         CertificateSpec spec = withEllipticKey(named("EC Child"), "P-256");
         spec.issuer = &ca;
         return makeCertificate(spec);
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_NO_ERROR},
    {"elliptic CA, revoked by its CRL",
     [](auto& pki, TestStore& store) {
         const TestCertificate ca =
             makeCertificate(withEllipticKey(caNamed("EC CA", &pki.root), "P-521"));
         store.addToCa(ca, "ec-ca");
         CertificateSpec spec = withEllipticKey(named("EC Revoked Child"), "P-384");
         spec.issuer = &ca;
         const TestCertificate cert = makeCertificate(spec);
         // Written after the child is made, since the list has to name it, and under the CA's own
         // key, since a CRL from the intermediate would not speak for this child.
         store.addCrl(makeCrl(crlOf(ca, {&cert})), "ec-ca");
         return cert;
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_IS_REVOKED},
    {"elliptic CA, bad signature",
     [](auto& pki, TestStore& store) {
         const TestCertificate ca = makeCertificate(withEllipticKey(caNamed("EC CA", &pki.root)));
         store.addToCa(ca, "ec-ca");
         // The child keeps the default key, so the elliptic curve is involved only through the
         // CA's signature, which is the one that is corrupted.
         CertificateSpec spec = named("EC Forged");
         spec.issuer = &ca;
         spec.corruptSignature = true;
         return makeCertificate(spec);
     },
     0, CERT_TRUST_IS_NOT_SIGNATURE_VALID},
    {"elliptic CA, its CRL badly signed",
     [](auto& pki, TestStore& store) {
         const TestCertificate ca = makeCertificate(withEllipticKey(caNamed("EC CA", &pki.root)));
         store.addToCa(ca, "ec-ca");
         // The list is present and names nobody, but its signature is bad, so it must not count as
         // evidence. The status is unknown, the same as with no CRL, and not free of errors.
         CrlSpec crl = crlOf(ca);
         crl.corruptSignature = true;
         store.addCrl(makeCrl(crl), "ec-ca");
         CertificateSpec spec = withEllipticKey(named("EC Unchecked Child"));
         spec.issuer = &ca;
         return makeCertificate(spec);
     },
     CERT_CHAIN_REVOCATION_CHECK_END_CERT, CERT_TRUST_REVOCATION_STATUS_UNKNOWN},
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class ChainStatusTest : public CertStoreTest, public ::testing::WithParamInterface<ChainCase> {};

// The order matters: the hierarchy is installed first, then the case adds its own files, and only
// then is the chain built from what lies in the store.
TEST_P(ChainStatusTest, ReportsTrustBits) {
    const TestHierarchy pki;
    pki.install(store_);
    const TestCertificate cert = GetParam().make(pki, store_);
    const Cert context = contextOf(cert);
    ASSERT_TRUE(context);
    CERT_CHAIN_PARA para{sizeof(CERT_CHAIN_PARA), {USAGE_MATCH_TYPE_AND, {0, nullptr}}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The call succeeds even for a bad certificate, because it only says that a chain was built.
    // The verdict is in the trust status.
    ASSERT_TRUE(CertGetCertificateChain(nullptr, context.get(), nullptr, nullptr, &para,
                                        GetParam().flags, nullptr, &chain));
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainReleaser> owner(chain);
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, GetParam().expected)
        << std::hex << chain->TrustStatus.dwErrorStatus;
    EXPECT_GE(chain->cElement, 1u);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainStatusTest, ::testing::ValuesIn(kChainCases),
                         [](const auto& row) {
                             std::string name;
                             // Every character that is not a letter or digit becomes an
                             // underscore, so "P-384 key, expired" turns into
                             // "P_384_key__expired". The cast is needed because std::isalnum is
                             // undefined for negative char values.
                             for (const char* p = row.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace notar2::test

namespace notar2::test {
namespace {

// An in-memory store holds certificates from elsewhere (a signature's KeyInfo) without
// writing them anywhere; given to the chain builder, they complete a path as intermediates
// but never make a root trusted.
TEST_F(CertStoreTest, AMemoryStoreCompletesChainsButTrustsNoRoot) {
    // The root outlives the intermediate, so that the chains are nested in time.
    CertificateSpec rootSpec = caNamed("Memory Root", nullptr);
    // Both CAs would otherwise end five years after their own creation, and the intermediate, made
    // a moment later, could then end just after its root.
    rootSpec.notAfterOffset = 10 * kYear;
    const TestCertificate root = makeCertificate(rootSpec);
    const TestCertificate intermediate = makeCertificate(caNamed("Memory CA", &root));
    CertificateSpec leafSpec = named("Memory Leaf");
    leafSpec.issuer = &intermediate;
    const TestCertificate leaf = makeCertificate(leafSpec);
    const TestCertificate stranger = makeCertificate(caNamed("Stranger Root", nullptr));
    CertificateSpec strangerLeafSpec = named("Stranger Leaf");
    strangerLeafSpec.issuer = &stranger;
    const TestCertificate strangerLeaf = makeCertificate(strangerLeafSpec);
    // The root is the only one of these certificates on disk. The intermediate is left out on
    // purpose, so a complete chain proves that it came from the memory store.
    store_.addToRoot(root, "root");

    // A store provider has to be named. Null is refused as a bad argument and does not fall back
    // to some default store.
    EXPECT_EQ(CertOpenStore(nullptr, kEncoding, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), E_INVALIDARG);

    struct Case {
        const char* name;
        const TestCertificate* end;
        // Certificates put into the memory store, in this order. An empty list means that no
        // additional store is passed at all.
        std::vector<const TestCertificate*> carried;
        uint32_t status;
        // The length of the chain actually built. The leaf alone gives 1, the leaf with
        // intermediate and root gives 3, and the stranger's leaf with its own root gives 2.
        uint32_t elements;
    };
    // In the last case the carried root does complete the path, as its two elements show, yet the
    // status still says untrusted, because only a root in the store on disk is trusted.
    const Case cases[] = {
        {"no additional store", &leaf, {}, CERT_TRUST_IS_PARTIAL_CHAIN, 1},
        {"the intermediate carried", &leaf, {&intermediate}, CERT_TRUST_NO_ERROR, 3},
        {"unrelated and then the intermediate",
         &leaf,
         {&strangerLeaf, &intermediate},
         CERT_TRUST_NO_ERROR,
         3},
        {"a root of its own carried", &strangerLeaf, {&stranger}, CERT_TRUST_IS_UNTRUSTED_ROOT, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the first case this holds null, which the chain builder takes as having no
        // additional store. The loop below then has nothing to add, so the null handle is never
        // used for adding.
        const Store memory(c.carried.empty()
                               ? nullptr
                               : CertOpenStore(CERT_STORE_PROV_MEMORY, kEncoding, 0, 0, nullptr));
        for (const TestCertificate* cert : c.carried) {
            const auto der = cert->der();
            ASSERT_TRUE(CertAddEncodedCertificateToStore(memory.get(), kEncoding, der.data(),
                                                         static_cast<uint32_t>(der.size()),
                                                         CERT_STORE_ADD_ALWAYS, nullptr));
        }
        const Cert end = contextOf(*c.end);
        CERT_CHAIN_PARA para{sizeof(CERT_CHAIN_PARA), {USAGE_MATCH_TYPE_AND, {0, nullptr}}};
        PCCERT_CHAIN_CONTEXT built = nullptr;
        ASSERT_TRUE(CertGetCertificateChain(nullptr, end.get(), nullptr, memory.get(), &para, 0,
                                            nullptr, &built));
        const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainReleaser> chain(built);
        EXPECT_EQ(chain->TrustStatus.dwErrorStatus, c.status);
        EXPECT_EQ(chain->cElement, c.elements);
    }

    // Copies: refused as new, taken as always; nothing reaches the store folders.
    const Store memory(CertOpenStore(CERT_STORE_PROV_MEMORY, kEncoding, 0, 0, nullptr));
    const auto der = intermediate.der();
    const auto size = static_cast<uint32_t>(der.size());
    PCCERT_CONTEXT added = nullptr;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(memory.get(), kEncoding, der.data(), size,
                                                 CERT_STORE_ADD_NEW, &added));
    // The returned context points back to the store it was added to, not to the bytes it was made
    // from.
    EXPECT_EQ(added->hCertStore, memory.get());
    CertFreeCertificateContext(added);
    EXPECT_FALSE(CertAddEncodedCertificateToStore(memory.get(), kEncoding, der.data(), size,
                                                  CERT_STORE_ADD_NEW, nullptr));
    EXPECT_EQ(GetLastError(), CRYPT_E_EXISTS);
    // The same bytes are refused as new but accepted here, and the store then holds them twice, as
    // the repeated name below shows.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(memory.get(), kEncoding, der.data(), size,
                                                 CERT_STORE_ADD_ALWAYS, nullptr));
    EXPECT_EQ(commonNames(memory.get()), (std::vector<std::string>{"Memory CA", "Memory CA"}));
    // The Root folder is not in this list because the test itself wrote the root there. These two
    // have to be empty, since nothing but the memory stores received the other certificates.
    for (const char* folder : {"MY", "CA"}) {
        const Store disk = openStore(folder);
        EXPECT_TRUE(commonNames(disk.get()).empty()) << folder;
    }
}

}  // namespace
}  // namespace notar2::test
