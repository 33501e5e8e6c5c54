// notar2 store, run as a user runs it: the test PKI it makes, certificates imported with their
// keys, PKCS#12 files, roots, intermediates and CRLs, removal, the listing, wrong usage.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "Verifiers.h"
#include "pki/OpenSslPtr.h"
#include "pki/TestPki.h"

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using EvpPkeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using Pkcs12Ptr = OpenSslPtr<PKCS12, PKCS12_free>;
using ProviderPtr = OpenSslPtr<OSSL_PROVIDER, OSSL_PROVIDER_unload>;
using X509Ptr = OpenSslPtr<X509, X509_free>;
// Holds the certificates without owning them.
void freeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }
using X509StackPtr = OpenSslPtr<STACK_OF(X509), freeStack>;
using X509StorePtr = OpenSslPtr<X509_STORE, X509_STORE_free>;
using X509StoreCtxPtr = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;

struct StoreRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The first line of `text` that holds `needle`; empty when none does.
std::string lineWith(const std::string& text, const std::string& needle) {
    for (const std::string& line : lines(text)) {
        if (line.find(needle) != std::string::npos) {
            return line;
        }
    }
    return std::string();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A listing row of MY ends with whether the store holds the key.
bool listsKey(const std::string& row) {
    static const std::string kYes = "  yes";
    return row.size() >= kYes.size() &&
           row.compare(row.size() - kYes.size(), kYes.size(), kYes) == 0;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// What a UTF-8 line shows from terminal column `at` on.
std::string fromColumn(const std::string& line, std::size_t at) {
    std::size_t position = 0;
    for (std::size_t seen = 0; position < line.size(); ++position) {
        if (!isContinuationByte(line[position]) && seen++ == at) {
            break;
        }
    }
    return line.substr(position);
}

std::size_t columnOf(const std::string& line, const std::string& part) {
    const std::size_t position = line.find(part);
    return static_cast<std::size_t>(
        std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(position),
                      [](char c) { return !isContinuationByte(c); }));
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

auto caNamed(const char* commonName) {
    auto wanted = named(commonName);
    wanted.isCA = true;
    return wanted;
}

std::string bytes(const std::vector<unsigned char>& der) {
    return std::string(der.begin(), der.end());
}

// The key in the other encodings a user may hold it in.
std::string traditionalPem(EVP_PKEY* key) {  // "EC PRIVATE KEY" for an elliptic-curve key
    const BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(
        PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string traditionalDer(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    EXPECT_GT(length, 0);
    std::string encoded(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return encoded;
}

std::string pkcs8Der(EVP_PKEY* key) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    EXPECT_EQ(i2d_PKCS8PrivateKey_bio(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), 1);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string pkcs12(const TestCertificate& cert, const std::vector<TestCertificate>& chain,
                   const char* passphrase, int cipher) {
    const X509StackPtr others(sk_X509_new_null());
    for (const TestCertificate& other : chain) {
        sk_X509_push(others.get(), other.x509());
    }
    const Pkcs12Ptr p12(PKCS12_create(passphrase, "test", cert.key(), cert.x509(), others.get(),
                                      cipher, cipher, 0, 0, 0));
    EXPECT_NE(p12, nullptr);
    unsigned char* der = nullptr;
    const int length = p12 ? i2d_PKCS12(p12.get(), &der) : 0;
    std::string encoded(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return encoded;
}

// The one file of a store folder, read as a certificate and, when it holds one, a key.
struct StoreFile {
    X509Ptr cert;
    EvpPkeyPtr key;
};

StoreFile fileOf(const fs::path& file) {
    StoreFile read;
    std::ifstream in(file, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    read.cert.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    read.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    return read;
}

StoreFile onlyFileOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    EXPECT_EQ(files.size(), 1u) << folder;
    return files.size() == 1 ? fileOf(files[0]) : StoreFile();
}

class StoreCommandTest : public ::testing::Test {
  protected:
    // runProgram joins the two streams; the shell keeps standard error apart.
    StoreRun store(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(),
                         {"/bin/sh", "-c", "exec \"$0\" store \"$@\" 2>.stderr", NOTAR2_CLI});
        const ProgramRun run = runProgram(arguments);
        return {run.exitCode, run.output, scratch_.read(".stderr")};
    }

    std::string list(const char* storeName) const {
        const StoreRun run = store({"list", "--store", storeName});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    fs::path storeFolder(const char* storeName) const {
        return scratch_.path() / "store" / storeName;
    }

    ScratchDir scratch_;
};

TEST_F(StoreCommandTest, MakeTestCaPrintsTheSignerThumbprintLastAndListShowsBoth) {
    const StoreRun made = store({"make-test-ca", "--name", "Trial"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::vector<std::string> output = lines(made.out);
    ASSERT_FALSE(output.empty());
    const std::string thumbprint = output.back();
    ASSERT_EQ(thumbprint.size(), 40u) << made.out;
    EXPECT_EQ(thumbprint.find_first_not_of("0123456789abcdef"), std::string::npos);

    const std::string signer = lineWith(list("MY"), "Trial Test Signer");
    EXPECT_TRUE(contains(signer, "Trial Test Root CA")) << signer;
    EXPECT_TRUE(contains(signer, thumbprint)) << signer;
    EXPECT_TRUE(listsKey(signer)) << signer;
    EXPECT_NE(lineWith(list("ROOT"), "Trial Test Root CA  Trial Test Root CA"), "");

    // All three stores by default, each under its heading, in this order.
    const StoreRun all = store({"list"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::vector<std::string> sections;
    for (const std::string& line : lines(all.out)) {
        if (line.rfind("MY (", 0) == 0 || line.rfind("CA (", 0) == 0 ||
            line.rfind("ROOT (", 0) == 0) {
            sections.push_back(line.substr(0, line.find(' ')));
        } else if (contains(line, "Trial Test Signer")) {
            sections.push_back("signer");
        } else if (contains(line, "Trial Test Root CA")) {
            sections.push_back("root");
        }
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"MY", "signer", "CA", "ROOT", "root"}))
        << all.out;
}

TEST_F(StoreCommandTest, MadeSignerSignsAndItsCertificatesAreWhatAChainNeeds) {
    const StoreRun made = store({"make-test-ca"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_FALSE(made.out.empty());
    const std::string thumbprint = lines(made.out).back();
    EXPECT_TRUE(contains(made.err, "export NOTAR2_CERT=" + thumbprint)) << made.err;

    // What a user tries next: sign with it, and verify the signature.  Where nothing can ask
    // (this process has no terminal, NOTAR2_UI=none), the tool says how to name it.
    scratch_.write("note.txt", "signed with the test signer\n");
    unsetenv("NOTAR2_CERT");
    const ProgramRun unnamed = runProgram({NOTAR2_CLI, "sign", "note.txt"});
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_TRUE(contains(unnamed.output, "result: -3 ")) << unnamed.output;
    EXPECT_TRUE(contains(unnamed.output,
                         "hint: name the signing certificate by its thumbprint "
                         "in NOTAR2_CERT ('notar2 store list' shows them)"))
        << unnamed.output;
    setenv("NOTAR2_CERT", thumbprint.c_str(), 1);
    const ProgramRun signing = runProgram(
        {NOTAR2_CLI, "sign", "--type", "enveloping", "-o", "note.signed.xml", "note.txt"});
    EXPECT_EQ(signing.exitCode, 0) << signing.output;
    const ProgramRun verified = runProgram({NOTAR2_CLI, "verify", "note.signed.xml"});
    EXPECT_EQ(verified.exitCode, 3) << verified.output;  // SHA-1, the default
    EXPECT_TRUE(contains(verified.output, "CRYPTO_CONSTRAINTS_FAILURE_NO_POE")) << verified.output;

    const StoreFile signer = onlyFileOf(storeFolder("MY"));
    const StoreFile root = onlyFileOf(storeFolder("ROOT"));
    ASSERT_TRUE(signer.cert && signer.key && root.cert);
    EXPECT_EQ(X509_check_private_key(signer.cert.get(), signer.key.get()), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(signer.key.get()), 2048);
    EXPECT_EQ(EVP_PKEY_get_base_id(signer.key.get()), EVP_PKEY_RSA);
    EXPECT_EQ(root.key, nullptr);

    const X509StorePtr trusted(X509_STORE_new());
    X509_STORE_add_cert(trusted.get(), root.cert.get());
    const X509StoreCtxPtr chain(X509_STORE_CTX_new());
    X509_STORE_CTX_init(chain.get(), trusted.get(), signer.cert.get(), nullptr);
    EXPECT_EQ(X509_verify_cert(chain.get()), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(chain.get()));

    EXPECT_EQ(X509_check_ca(signer.cert.get()), 0);
    EXPECT_EQ(X509_get_key_usage(signer.cert.get()), KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);
    EXPECT_EQ(X509_check_ca(root.cert.get()), 1);
    EXPECT_EQ(X509_get_key_usage(root.cert.get()), KU_KEY_CERT_SIGN | KU_CRL_SIGN);
    for (X509* cert : {signer.cert.get(), root.cert.get()}) {
        SCOPED_TRACE(cert == root.cert.get() ? "root" : "signer");
        EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);
        const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
        EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER);  // positive
        EXPECT_EQ(ASN1_STRING_length(serial), 16);
        ASSERT_NE(X509_get0_subject_key_id(cert), nullptr);
        const ASN1_OCTET_STRING* authority = X509_get0_authority_key_id(cert);
        ASSERT_NE(authority, nullptr);
        EXPECT_EQ(ASN1_OCTET_STRING_cmp(authority, X509_get0_subject_key_id(root.cert.get())), 0);
    }
    EXPECT_LT(ASN1_TIME_compare(X509_get0_notBefore(root.cert.get()),
                                X509_get0_notBefore(signer.cert.get())),
              0);
    EXPECT_LT(ASN1_TIME_compare(X509_get0_notAfter(signer.cert.get()),
                                X509_get0_notAfter(root.cert.get())),
              0);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(root.cert.get()),
                             X509_get0_notAfter(root.cert.get())),
              1);
    EXPECT_GE(days, 10 * 365);
}

TEST_F(StoreCommandTest, MakeTestCaWithEllipticKeysSignsWithSha2) {
    const StoreRun made = store({"make-test-ca", "--key-type", "ec", "--name", "Curve"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_FALSE(made.out.empty());
    const std::string thumbprint = lines(made.out).back();
    EXPECT_TRUE(listsKey(lineWith(list("MY"), "Curve Test Signer")));

    const StoreFile signer = fileOf(storeFolder("MY") / (thumbprint + ".pem"));
    const StoreFile root = onlyFileOf(storeFolder("ROOT"));
    ASSERT_TRUE(signer.cert && signer.key && root.cert);
    for (X509* cert : {signer.cert.get(), root.cert.get()}) {
        SCOPED_TRACE(cert == root.cert.get() ? "root" : "signer");
        const EVP_PKEY* key = X509_get0_pubkey(cert);
        EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_EC);
        char group[64] = {};
        EXPECT_EQ(EVP_PKEY_get_group_name(key, group, sizeof group, nullptr), 1);
        EXPECT_STREQ(group, "prime256v1");
        EXPECT_EQ(X509_get_signature_nid(cert), NID_ecdsa_with_SHA256);
    }
    EXPECT_EQ(X509_check_private_key(signer.cert.get(), signer.key.get()), 1);
    EXPECT_EQ(X509_verify(signer.cert.get(), X509_get0_pubkey(root.cert.get())), 1);
    EXPECT_EQ(X509_get_key_usage(signer.cert.get()), KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);

    // Signed with a SHA-2 digest, as the help says, checked by the tool and by xmlsec1.
    setenv("NOTAR2_CERT", thumbprint.c_str(), 1);
    scratch_.write("note.xml", "<note><to>anyone</to></note>");
    const ProgramRun signing =
        runProgram({NOTAR2_CLI, "sign", "--digest", "sha256", "--type", "enveloped", "--nodes",
                    "0;X;", "-o", "note.signed.xml", "note.xml"});
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    const ProgramRun verified = runProgram({NOTAR2_CLI, "verify", "note.signed.xml"});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_TRUE(contains(verified.output, "signature method: ecdsa-sha256")) << verified.output;
    fs::copy_file(fs::directory_iterator(storeFolder("ROOT"))->path(),
                  scratch_.path() / "root.pem");
    const ProgramRun xmlsec = xmlsecVerify(scratch_.path() / "note.signed.xml",
                                           {"--trusted-pem", "root.pem", "--id-attr:Id", "to"});
    EXPECT_EQ(xmlsec.exitCode, 0) << xmlsec.output;

    const StoreRun help = store({"make-test-ca", "--help"});
    EXPECT_TRUE(contains(help.out, "--key-type=TYPE")) << help.out;
}

TEST_F(StoreCommandTest, ImportsACertificateWithItsKey) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> options;
    };
    const Case kCases[] = {
        {"PEM, key in its own file", "own.pem", {"--key", "own.key"}},
        {"PEM, key in the same file", "both.pem", {}},
        {"DER, key in its own file", "cert.der", {"--key=der.key"}},
        {"P-256, PEM with its EC PRIVATE KEY in the same file", "ec-both.pem", {}},
        {"P-384, DER with a PKCS#8 DER key", "ec.der", {"--key", "ec-pkcs8.der"}},
        {"P-521, PEM with an EC private key in DER", "ec521.pem", {"--key=ec521.der"}},
        {"P-256, PEM with a PKCS#8 PEM key", "ec-own.pem", {"--key", "ec-own.key"}},
    };
    const TestCertificate own = makeCertificate(named("Own Key File"));
    const TestCertificate both = makeCertificate(named("Key In The Same File"));
    const TestCertificate der = makeCertificate(named("DER Certificate"));
    const TestCertificate ecBoth = makeCertificate(withEllipticKey(named("EC Both"), "P-256"));
    const TestCertificate ecDer = makeCertificate(withEllipticKey(named("EC DER"), "P-384"));
    const TestCertificate ec521 = makeCertificate(withEllipticKey(named("EC 521"), "P-521"));
    const TestCertificate ecOwn = makeCertificate(withEllipticKey(named("EC Own Key")));
    scratch_.write("own.pem", own.pem());
    scratch_.write("own.key", own.keyPem());
    scratch_.write("both.pem", both.pem() + both.keyPem());
    scratch_.write("cert.der", bytes(der.der()));
    scratch_.write("der.key", der.keyPem());
    scratch_.write("ec-both.pem", ecBoth.pem() + traditionalPem(ecBoth.key()));
    scratch_.write("ec.der", bytes(ecDer.der()));
    scratch_.write("ec-pkcs8.der", pkcs8Der(ecDer.key()));
    scratch_.write("ec521.pem", ec521.pem());
    scratch_.write("ec521.der", traditionalDer(ec521.key()));
    scratch_.write("ec-own.pem", ecOwn.pem());
    scratch_.write("ec-own.key", ecOwn.keyPem());
    const TestCertificate* imported[] = {&own, &both, &der, &ecBoth, &ecDer, &ec521, &ecOwn};
    ASSERT_EQ(std::size(imported), std::size(kCases));
    ASSERT_NE(scratch_.read("ec-both.pem").find("-----BEGIN EC PRIVATE KEY-----"),
              std::string::npos);

    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        std::vector<std::string> arguments = {"import", kCases[i].file};
        arguments.insert(arguments.end(), kCases[i].options.begin(), kCases[i].options.end());
        const StoreRun run = store(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string line = lineWith(list("MY"), imported[i]->thumbprintHex());
        EXPECT_TRUE(contains(line, imported[i]->commonName())) << line;
        EXPECT_TRUE(listsKey(line)) << line;
        // Stored as the key it was, whatever encoding it came in.
        const StoreFile stored =
            fileOf(storeFolder("MY") / (imported[i]->thumbprintHex() + ".pem"));
        ASSERT_TRUE(stored.key);
        EXPECT_EQ(EVP_PKEY_eq(stored.key.get(), imported[i]->key()), 1);
    }
}

TEST_F(StoreCommandTest, RefusesAKeyThatBelongsToAnotherCertificate) {
    const TestCertificate cert = makeCertificate(named("Rightful Owner"));
    const TestCertificate other = makeCertificate(named("Someone Else"));
    scratch_.write("cert.pem", cert.pem());
    scratch_.write("other.key", other.keyPem());

    const StoreRun run = store({"import", "cert.pem", "--key", "other.key"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "notar2 store: the private key does not belong")) << run.err;
    EXPECT_FALSE(contains(list("MY"), "Rightful Owner"));
}

TEST_F(StoreCommandTest, ImportsPkcs12WithItsPassphraseFile) {
    // Files of older tools need ciphers from OpenSSL's legacy provider, here to make them.
    const ProviderPtr legacy(OSSL_PROVIDER_try_load(nullptr, "legacy", 1));
    ASSERT_NE(legacy, nullptr);
    struct Case {
        const char* name;
        int cipher;
        bool ellipticKey;
    };
    const Case kCases[] = {
        {"current ciphers", 0, false},
        {"legacy ciphers", NID_pbe_WithSHA1And40BitRC2_CBC, false},
        {"P-384 key", 0, true},
    };
    const TestHierarchy hierarchy;
    scratch_.write("right", "open sesame\n");
    scratch_.write("wrong", "open barley\n");

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CertificateSpec spec = named(std::string("Bundled ") + c.name);
        const TestCertificate cert =
            hierarchy.issue(c.ellipticKey ? withEllipticKey(spec, "P-384") : spec);
        scratch_.write("bundle.p12", pkcs12(cert, {hierarchy.intermediate, hierarchy.root},
                                            "open sesame", c.cipher));

        const StoreRun wrong = store({"import-p12", "bundle.p12", "--passphrase-file", "wrong"});
        EXPECT_EQ(wrong.exitCode, 1);
        EXPECT_TRUE(contains(wrong.err, "notar2 store: ")) << wrong.err;
        EXPECT_FALSE(contains(list("MY"), cert.thumbprintHex()));

        const StoreRun right = store({"import-p12", "bundle.p12", "--passphrase-file=right"});
        EXPECT_EQ(right.exitCode, 0) << right.err;
        const std::string line = lineWith(list("MY"), cert.thumbprintHex());
        EXPECT_TRUE(listsKey(line)) << line;
        const StoreFile stored = fileOf(storeFolder("MY") / (cert.thumbprintHex() + ".pem"));
        ASSERT_TRUE(stored.key);
        EXPECT_EQ(EVP_PKEY_eq(stored.key.get(), cert.key()), 1);
        const std::string ca = list("CA");
        EXPECT_TRUE(contains(ca, hierarchy.intermediate.thumbprintHex())) << ca;
        EXPECT_TRUE(contains(ca, hierarchy.root.thumbprintHex())) << ca;
        EXPECT_TRUE(contains(right.err, "add-root")) << right.err;
        EXPECT_FALSE(contains(list("ROOT"), hierarchy.root.thumbprintHex()));
    }
}

TEST_F(StoreCommandTest, AddsRootsIntermediatesAndCrls) {
    const TestHierarchy hierarchy;
    const TestCertificate otherCa = makeCertificate(caNamed("Another Intermediate CA"));
    const TestCertificate derCa = makeCertificate(caNamed("DER Intermediate CA"));
    scratch_.write("root.pem", hierarchy.root.pem());
    scratch_.write("bundle.pem", hierarchy.intermediate.pem() + otherCa.pem());
    scratch_.write("ca.der", bytes(derCa.der()));
    scratch_.write("list.crl", bytes(makeCrl(crlOf(hierarchy.intermediate))));
    auto later = crlOf(hierarchy.intermediate);
    later.thisUpdateOffset = kHour;
    scratch_.write("later.crl", crlPem(makeCrl(later)));

    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"add-root", "root.pem"},
             {"add-root", "root.pem"},  // once more: nothing changes, and that is fine
             {"add-ca", "bundle.pem"},
             {"add-ca", "ca.der"}}) {
        const StoreRun run = store(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments[0] << " " << arguments[1] << ": " << run.err;
    }
    EXPECT_TRUE(contains(list("ROOT"), hierarchy.root.thumbprintHex()));
    const std::string ca = list("CA");
    for (const TestCertificate* cert : {&hierarchy.intermediate, &otherCa, &derCa}) {
        EXPECT_TRUE(contains(ca, cert->thumbprintHex())) << cert->commonName() << "\n" << ca;
    }

    const StoreRun first = store({"add-crl", "list.crl"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(contains(first.out, "Added to CA")) << first.out;
    const StoreRun again = store({"add-crl", "list.crl"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(contains(again.out, "already holds this CRL or a newer one")) << again.out;
    const StoreRun newer = store({"add-crl", "later.crl"});
    EXPECT_EQ(newer.exitCode, 0) << newer.err;
    EXPECT_TRUE(contains(newer.out, "Added to CA")) << newer.out;
    EXPECT_EQ(store({"add-crl", "root.pem"}).exitCode, 1);
}

TEST_F(StoreCommandTest, RemovesByThumbprintInAnyCaseFromEveryStoreThatHoldsIt) {
    const TestCertificate gone = makeCertificate(named("To Be Removed"));
    const TestCertificate kept = makeCertificate(named("To Be Kept"));
    scratch_.write("gone.pem", gone.pem() + gone.keyPem());
    scratch_.write("kept.pem", kept.pem());
    ASSERT_EQ(store({"import", "gone.pem"}).exitCode, 0);
    ASSERT_EQ(store({"add-ca", "gone.pem"}).exitCode, 0);
    ASSERT_EQ(store({"add-ca", "kept.pem"}).exitCode, 0);

    const StoreRun removed = store({"remove", upperCase(gone.thumbprintHex())});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_TRUE(contains(removed.out, "Removed from MY with its private key")) << removed.out;
    EXPECT_TRUE(contains(removed.out, "Removed from CA")) << removed.out;
    EXPECT_FALSE(contains(list("MY"), gone.thumbprintHex()));
    const std::string ca = list("CA");
    EXPECT_FALSE(contains(ca, gone.thumbprintHex()));
    EXPECT_TRUE(contains(ca, kept.thumbprintHex()));

    const StoreRun again = store({"remove", gone.thumbprintHex()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(contains(again.err, "notar2 store: ")) << again.err;
}

TEST_F(StoreCommandTest, ListShowsSerialAndExpirationDateInAlignedColumns) {
    // Noon of 9 January next year: a day and a month that could be given a leading zero.
    const std::time_t now = std::time(nullptr);
    std::tm expiry{};
    gmtime_r(&now, &expiry);
    const int year = expiry.tm_year + 1900 + 1;
    expiry = std::tm{};
    expiry.tm_year = year - 1900;
    expiry.tm_mon = 0;
    expiry.tm_mday = 9;
    expiry.tm_hour = 12;
    auto wanted = validFor(named("Zoë Çolumn"), -kHour, static_cast<long>(timegm(&expiry) - now));
    wanted.serialHex = "01a2";
    const TestCertificate cert = makeCertificate(wanted);
    const TestCertificate wide = makeCertificate(named("A Much Longer Name Than The Other"));
    scratch_.write("certs.pem", cert.pem() + wide.pem());
    ASSERT_EQ(store({"add-ca", "certs.pem"}).exitCode, 0);

    const std::string listing = list("CA");
    const std::string header = lineWith(listing, "Issued to");
    const std::string row = lineWith(listing, "Zoë Çolumn");
    struct Column {
        const char* title;
        std::string value;
    };
    const Column kColumns[] = {
        {"Issued to", "Zoë Çolumn  "},
        {"Issued by", "Zoë Çolumn  "},  // self-signed
        {"Expiration Date", "9.1." + std::to_string(year) + "  "},
        {"Serial No", "01 a2  "},
        {"Thumbprint", cert.thumbprintHex()},
    };
    for (const Column& c : kColumns) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(fromColumn(row, columnOf(header, c.title)).rfind(c.value, 0), 0u)
            << header << "\n"
            << row;
    }
}

TEST_F(StoreCommandTest, WrongUsageFailsWithAMessageAndHelpGoesToStandardOutput) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;  // what standard output starts with ("": nothing is written)
        const char* error;   // what standard error holds
    };
    const Case kCases[] = {
        {{}, 2, "", "missing command"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"--frobnicate"}, 2, "", "unknown option"},
        {{"import"}, 2, "", "missing FILE"},
        {{"import", "a.pem", "b.pem"}, 2, "", "unexpected argument 'b.pem'"},
        {{"import", "a.pem", "--key"}, 2, "", "needs an argument"},
        {{"list", "--store", "ELSEWHERE"}, 2, "", "unknown store"},
        {{"list", "--passphrase=secret"}, 2, "", "unknown option"},
        {{"remove", "not-a-thumbprint"}, 2, "", "not a thumbprint"},
        {{"make-test-ca", "--key-type", "dsa"}, 2, "", "unknown key type 'dsa' (rsa or ec)"},
        {{"make-test-ca", "--key-type"}, 2, "", "needs an argument"},
        {{"--help"}, 0, "Usage: notar2 store COMMAND", ""},
        {{"list", "--help"}, 0, "Usage: notar2 store list", ""},
        {{"import", "-h"}, 0, "Usage: notar2 store import ", ""},
        {{"import-p12", "--help"}, 0, "Usage: notar2 store import-p12", ""},
        {{"add-root", "--help"}, 0, "Usage: notar2 store add-root", ""},
        {{"add-ca", "--help"}, 0, "Usage: notar2 store add-ca", ""},
        {{"add-crl", "--help"}, 0, "Usage: notar2 store add-crl", ""},
        {{"remove", "--help"}, 0, "Usage: notar2 store remove", ""},
        {{"make-test-ca", "--help"}, 0, "Usage: notar2 store make-test-ca", ""},
    };
    for (const Case& c : kCases) {
        std::string command = "notar2 store";
        for (const std::string& argument : c.arguments) {
            command += " " + argument;
        }
        SCOPED_TRACE(command);
        const StoreRun run = store(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.out.rfind(c.output, 0), 0u) << run.out;
        if (*c.output == '\0') {
            EXPECT_EQ(run.out, "");
        }
        if (*c.error != '\0') {
            EXPECT_TRUE(contains(run.err, c.error)) << run.err;
            EXPECT_TRUE(contains(run.err, "--help' for more information")) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
}

}  // namespace
}  // namespace notar2::test
