// Signing with keys that stay on a token: SoftHSM2 tokens in a private folder, reached by the
// certificate services through the real module, with the PIN from a private file (the
// non-interactive back-end) or typed on a pseudo-terminal.  Every signature is checked by
// xmlsec1 against the test root and by the engine's own verification.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "SigningTest.h"
#include "SoftHsm.h"

#if defined(__SANITIZE_ADDRESS__)
#define NOTAR2_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOTAR2_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace notar2::test {
namespace {

constexpr const char* kToken = "Signing Token";
constexpr const char* kPin = "482915";
constexpr const char* kSoPin = "87654321";

// PIN states of PKCS#11's token flags.
constexpr uint64_t kPinFinalTry = 0x00020000;  // CKF_USER_PIN_FINAL_TRY
constexpr uint64_t kPinLocked = 0x00040000;    // CKF_USER_PIN_LOCKED

enum class KeyType { Rsa, Ec };
enum class Request { EnvelopingFile, DetachedFile, EnvelopedXml, SeveralFiles };

struct TokenCase {
    const char* name;
    KeyType key;
    const char* digest;  // null: through sign()
    Request request;
    const char* signatureMethod;   // fragment of the SignatureMethod URI
    const char* scheme = nullptr;  // signatureScheme
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

const TokenCase kCases[] = {
    {"rsa enveloping file", KeyType::Rsa, nullptr, Request::EnvelopingFile, "xmldsig#rsa-sha1"},
    {"rsa detached file", KeyType::Rsa, nullptr, Request::DetachedFile, "xmldsig#rsa-sha1"},
    {"rsa enveloped xml", KeyType::Rsa, nullptr, Request::EnvelopedXml, "xmldsig#rsa-sha1"},
    {"rsa several files", KeyType::Rsa, nullptr, Request::SeveralFiles, "xmldsig#rsa-sha1"},
    {"rsa sha256 options", KeyType::Rsa, "sha256", Request::EnvelopedXml,
     "xmldsig-more#rsa-sha256"},
    {"rsa sha384 options", KeyType::Rsa, "sha384", Request::EnvelopingFile,
     "xmldsig-more#rsa-sha384"},
    {"rsa sha512 options", KeyType::Rsa, "sha512", Request::DetachedFile,
     "xmldsig-more#rsa-sha512"},
    {"ec sha256 options", KeyType::Ec, "sha256", Request::EnvelopingFile,
     "xmldsig-more#ecdsa-sha256"},
    {"ec sha256 options enveloped", KeyType::Ec, "sha256", Request::EnvelopedXml,
     "xmldsig-more#ecdsa-sha256"},
    // RSASSA-PSS: CKM_RSA_PKCS_PSS on the token.
    {"rsa pss sha256", KeyType::Rsa, "sha256", Request::EnvelopedXml, "#sha256-rsa-MGF1", "pss"},
    {"rsa pss sha384", KeyType::Rsa, "sha384", Request::EnvelopingFile, "#sha384-rsa-MGF1", "pss"},
    {"rsa pss sha512", KeyType::Rsa, "sha512", Request::EnvelopedXml, "#sha512-rsa-MGF1", "pss"},
};

NOTAR_OPTIONS optionsFor(const char* digest, const char* scheme = nullptr) {
    NOTAR_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.cbSize = sizeof options;
    options.digestAlgorithm = digest;
    options.signatureScheme = scheme;
    return options;
}

class TokenSigningTest : public SigningTest {
  protected:
    void SetUp() override {
        SigningTest::SetUp();  // a file signer in the store as well
        fileSigner_ = signer_.thumbprintHex();
        hsm_ = std::make_unique<SoftHsm>();
        hsm_->initToken(kToken, kSoPin, kPin);
        rsaSigner_ = putOnToken("rsa:2048", "01", "Token RSA Signer");
        choose(rsaSigner_);
        pinFile_ = writePinFile("pin.txt", kPin, 0600);
        setenv("NOTAR2_PIN_FILE", pinFile_.c_str(), 1);
        document_ = scratch_.write("order.xml", "<root><a>alpha</a><b>beta</b></root>\n");
        notes_ = scratch_.write("notes.txt", "notes to be signed\n");
        second_ = scratch_.write("second.txt", "a second file\n");
        several_ = notes_.string() + ";" + second_.string();
    }

    // A key pair made on the token, and the certificate for it written beside it.
    TestCertificate putOnToken(const char* keyType, const char* id, const char* name) {
        hsm_->generateKeyPair(kToken, kPin, keyType, id, name);
        CertificateSpec spec = named(name);
        spec.publicKey = hsm_->publicKey(kToken, id);
        TestCertificate certificate = hierarchy_.issue(spec);
        hsm_->writeCertificate(kToken, kPin, id, name, certificate.der());
        return certificate;
    }

    void choose(const TestCertificate& certificate) {
        setenv("NOTAR2_CERT", certificate.thumbprintHex().c_str(), 1);
        scratch_.write("signer.pem", certificate.pem());
    }

    std::string writePinFile(const char* name, const std::string& pin, mode_t mode) {
        const std::string path = scratch_.write(name, pin + "\n").string();
        chmod(path.c_str(), mode);
        return path;
    }

    NOTAR_PROP requestFor(Request request) const {
        switch (request) {
            case Request::EnvelopingFile:
                return this->request(notes_.c_str(), SIG_TYPE_ENVELOPING, nullptr, false);
            case Request::DetachedFile:
                return this->request(notes_.c_str(), SIG_TYPE_DETACHED, nullptr, false);
            case Request::EnvelopedXml:
                return this->request(document_.c_str(), SIG_TYPE_ENVELOPED, "0;X;", false);
            case Request::SeveralFiles:
                break;
        }
        return this->request(several_.c_str(), SIG_TYPE_ENVELOPING, nullptr, false);
    }

    static std::vector<std::string> idElementsFor(Request request) {
        switch (request) {
            case Request::EnvelopingFile:
            case Request::SeveralFiles:
                return {"Object"};
            case Request::EnvelopedXml:
                return {"a"};
            default:
                return {};
        }
    }

    EngineResult signWith(const char* digest, Request request, const char* scheme = nullptr) {
        if (digest == nullptr) {
            return engine_.sign(requestFor(request));
        }
        const NOTAR_OPTIONS options = optionsFor(digest, scheme);
        return engine_.signWithOptions(requestFor(request), &options);
    }

    // Sets PIN state flags in the token's stored state, which SoftHSM2 reports as it finds
    // them (it never locks a PIN itself): the flags attribute of its token object file is a
    // big-endian 64-bit number after its type and kind.
    void setPinFlags(uint64_t flags) {
        const unsigned char kFlagsAttribute[] = {0, 0, 0, 0, 0x80, 0, 0x53, 0x4B,
                                                 0, 0, 0, 0, 0,    0, 0,    2};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hsm_->folder())) {
            if (entry.path().filename() != "token.object") {
                continue;
            }
            std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
            const auto at =
                bytes.find(std::string(std::begin(kFlagsAttribute), std::end(kFlagsAttribute)));
            ASSERT_NE(at, std::string::npos) << "no token flags in " << entry.path();
            for (int i = 0; i < 8; ++i) {
                bytes[at + sizeof kFlagsAttribute + 7 - i] |=
                    static_cast<char>((flags >> (8 * i)) & 0xFF);
            }
            file.seekp(0);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        FAIL() << "no token object file below " << hsm_->folder();
    }

    std::unique_ptr<SoftHsm> hsm_;
    TestCertificate rsaSigner_;
    std::string fileSigner_;
    std::string pinFile_;
    std::filesystem::path document_, notes_, second_;
    std::string several_;
};

// With a progress callback the token's signing is a phase of its own, after the file's
// reading ended at its size; a callback that cancels there stops the request before the token
// signs, and the next request signs on it as usual.
TEST_F(TokenSigningTest, SigningOnTheTokenIsAPhaseTheCallerCanCancel) {
    struct Reports {
        std::vector<std::array<std::uint64_t, 3>> seen;  // done, total, phase
        bool cancelAtSigning = false;
    };
    const auto record = [](void* context, std::uint64_t done, std::uint64_t total, int phase) {
        auto& reports = *static_cast<Reports*>(context);
        reports.seen.push_back({done, total, static_cast<std::uint64_t>(phase)});
        return reports.cancelAtSigning && phase == NOTAR_PHASE_SIGNING ? 1 : 0;
    };
    const std::uint64_t size = std::filesystem::file_size(notes_);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled at the signing" : "signed");
        Reports reports;
        reports.cancelAtSigning = cancel;
        NOTAR_OPTIONS options = optionsFor(nullptr);
        options.progress = record;
        options.progressContext = &reports;
        const EngineResult result =
            engine_.signWithOptions(requestFor(Request::EnvelopingFile), &options);
        EXPECT_EQ(result.error(), cancel ? -64 : 1) << engine_.errorMessage();
        EXPECT_EQ(result.xml() == nullptr, cancel);
        EXPECT_EQ(result.status() == nullptr, cancel);
        const std::vector<std::array<std::uint64_t, 3>> expected = {
            {0, size, NOTAR_PHASE_READING},
            {size, size, NOTAR_PHASE_READING},
            {0, 0, NOTAR_PHASE_SIGNING},
        };
        EXPECT_EQ(reports.seen, expected);
    }
    const EngineResult again = signWith(nullptr, Request::EnvelopingFile);
    EXPECT_EQ(again.error(), 1) << engine_.errorMessage();
}

class TokenSigningCasesTest : public TokenSigningTest,
                              public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenSigningCasesTest, SignsOnTheTokenForBothVerifiers) {
    const TokenCase& c = GetParam();
    if (c.key == KeyType::Ec) {
        choose(putOnToken("EC:prime256v1", "02", "Token EC Signer"));
    }
    const EngineResult result = signWith(c.digest, c.request, c.scheme);
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_STREQ(result.status(), "11XX");  // time and chain checked when signing
    const std::string xml = result.xml();
    EXPECT_NE(xml.find(c.signatureMethod), std::string::npos) << xml;
    if (c.request == Request::SeveralFiles) {
        EXPECT_EQ(referenceUris(xml).size(), 2u) << xml;
    }

    const bool carried = c.request == Request::EnvelopingFile || c.request == Request::SeveralFiles;
    // xmlsec1 has no RSASSA-PSS method.
    const Verifier verifier = c.scheme != nullptr ? Verifier::Pss
                              : carried           ? Verifier::XmlsecRenamedObject
                                                  : Verifier::Xmlsec;
    const ProgramRun checked = verify(xml, verifier, false, idElementsFor(c.request));
    EXPECT_EQ(checked.exitCode, 0) << checked.output << "\n" << xml;
    expectEngineVerifies(xml, false);
}

INSTANTIATE_TEST_SUITE_P(Keys, TokenSigningCasesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return caseName(row.param.name); });

TEST_F(TokenSigningTest, EllipticCurveTokenKeysSignOnlyThroughTheOptions) {
    choose(putOnToken("EC:prime256v1", "02", "Token EC Signer"));
    const EngineResult plain = engine_.sign(requestFor(Request::EnvelopingFile));
    EXPECT_EQ(plain.error(), -5);
    EXPECT_EQ(plain.xml(), nullptr);
    // RSASSA-PSS asks for an RSA key, whatever the options allow otherwise.
    const EngineResult pss = signWith("sha256", Request::EnvelopingFile, "pss");
    EXPECT_EQ(pss.error(), -5);
    EXPECT_EQ(pss.xml(), nullptr);
}

TEST_F(TokenSigningTest, NonExtractableKeySigns) {
    const std::string objects = SoftHsm::run(
        "pkcs11-tool", {"--module", SoftHsm::kModulePath, "--token-label", kToken, "--login",
                        "--pin", kPin, "--list-objects", "--type", "privkey"});
    EXPECT_NE(objects.find("never extractable"), std::string::npos) << objects;
    EXPECT_NE(objects.find("sensitive"), std::string::npos) << objects;
    const EngineResult result = engine_.sign(requestFor(Request::EnvelopingFile));
    ASSERT_EQ(result.error(), 1) << engine_.errorMessage();
    const ProgramRun checked =
        verify(result.xml(), Verifier::XmlsecRenamedObject, false, {"Object"});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
}

class TokenFailureTest;

struct TokenFailureCase {
    const char* name;
    void (*arrange)(TokenFailureTest& test);
    const char* digest;  // null: through sign()
    int code;
    const char* message;  // in the recorded message; null: not checked
};

void PrintTo(const TokenFailureCase& c, std::ostream* os) { *os << c.name; }

class TokenFailureTest : public TokenSigningTest,
                         public ::testing::WithParamInterface<TokenFailureCase> {
  public:
    void givePin(const char* pin) { writePinFile("pin.txt", pin, 0600); }
    void setFlags(uint64_t flags) { setPinFlags(flags); }
    void loosenPinFile() { chmod(pinFile_.c_str(), 0644); }
    // An EC key the token may not sign with (CKA_SIGN false), and its certificate, chosen.
    // The tool sets CKA_SIGN on every private key it makes, so the flag is cleared in
    // SoftHSM2's object file: attributes are a 64-bit type, a 64-bit kind (1: a truth value,
    // 2: a number) and the value, big-endian; the one EC private key is the one to change.
    void chooseKeyThatMayNotSign() {
        const TestCertificate certificate = putOnToken("EC:prime256v1", "03", "Token Refused Key");
        const std::string privateKey = bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3});  // CKA_CLASS 3
        const std::string ecKey = bytes({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                         0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3});  // CKA_KEY_TYPE CKK_EC
        const std::string maySign = bytes({0, 0, 0, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 1});
        int cleared = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(hsm_->folder())) {
            if (entry.path().extension() != ".object") {
                continue;
            }
            std::string content = read(entry.path());
            const auto sign = content.find(maySign);
            if (content.find(ecKey) == std::string::npos ||
                content.find(privateKey) == std::string::npos || sign == std::string::npos) {
                continue;
            }
            content[sign + maySign.size()] = 0;
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << content;
            ++cleared;
        }
        ASSERT_EQ(cleared, 1) << "no one EC private key below " << hsm_->folder();
        choose(certificate);
    }

  private:
    static std::string bytes(std::initializer_list<int> values) {
        std::string text;
        for (const int value : values) {
            text += static_cast<char>(value);
        }
        return text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

const TokenFailureCase kTokenFailures[] = {
    {"wrong PIN", [](TokenFailureTest& t) { t.givePin("000000"); }, nullptr, -49,
     "Wrong PIN for the token Signing Token"},
    {"wrong PIN on the final try",
     [](TokenFailureTest& t) {
         t.givePin("000000");
         t.setFlags(kPinFinalTry);
     },
     nullptr, -49, "One attempt left"},
    {"PIN locked", [](TokenFailureTest& t) { t.setFlags(kPinLocked); }, nullptr, -50, "is locked"},
    {"no PIN file", [](TokenFailureTest&) { unsetenv("NOTAR2_PIN_FILE"); }, nullptr, -3, nullptr},
    {"PIN file others may read", [](TokenFailureTest& t) { t.loosenPinFile(); }, nullptr, -3,
     nullptr},
    {"key that may not sign", [](TokenFailureTest& t) { t.chooseKeyThatMayNotSign(); }, "sha256",
     -52, "refuses"},
};

TEST_P(TokenFailureTest, FailsWithTheTokensCode) {
    const TokenFailureCase& c = GetParam();
    c.arrange(*this);
    testing::internal::CaptureStderr();  // the refusal of a loose PIN file
    const EngineResult result = signWith(c.digest, Request::EnvelopingFile);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.error(), c.code) << engine_.errorMessage();
    EXPECT_EQ(result.xml(), nullptr);
    if (c.message != nullptr) {
        EXPECT_NE(engine_.errorMessage().find(c.message), std::string::npos)
            << engine_.errorMessage();
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, TokenFailureTest, ::testing::ValuesIn(kTokenFailures),
                         [](const auto& row) { return caseName(row.param.name); });

// The module named is unusable: token certificates are not listed (a token thumbprint is not
// found), while the file store's certificates still sign.
class UnusableModuleTest : public TokenSigningTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableModuleTest, LeavesTheFileStore) {
    const std::string module = std::string(GetParam()) == "not a module"
                                   ? scratch_.write("not-a-module.so", "plain text\n").string()
                                   : std::string(NOTAR2_TEST_MISBEHAVING_MODULE);
    setenv("NOTAR2_PKCS11_MODULE", module.c_str(), 1);  // before the engine's first use of it
    const NOTAR_PROP prop = requestFor(Request::EnvelopingFile);

    EXPECT_EQ(engine_.sign(prop).error(), -3);  // the token certificate's thumbprint

    setenv("NOTAR2_CERT", fileSigner_.c_str(), 1);
    const EngineResult result = engine_.sign(prop);
    EXPECT_EQ(result.error(), 1) << engine_.errorMessage();
    EXPECT_NE(result.xml(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modules, UnusableModuleTest,
                         ::testing::Values("not a module", "failing C_Initialize"),
                         [](const auto& row) { return caseName(row.param); });

// What a terminal shows until `wanted` appears, or the other side closes, or nothing comes
// for a while.
std::string readUntil(int terminal, const std::string& wanted) {
    std::string text;
    pollfd ready{terminal, POLLIN, 0};
    while (text.find(wanted) == std::string::npos && poll(&ready, 1, 20000) > 0) {
        char buffer[512];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void type(int terminal, const std::string& keys) {
    ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// The user picks the token certificate on the terminal and is asked for the PIN; the token
// is pulled out while the prompt waits.
TEST_F(TokenSigningTest, TokenRemovedWhileThePinPromptWaits) {
    setenv("NOTAR2_UI", "tty", 1);
    const NOTAR_PROP prop = requestFor(Request::EnvelopingFile);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The terminal is this process's own now; the engine has not touched the token yet.
        const int code = engine_.sign(prop).error();
        _exit(code < 0 ? -code : 100 + code);
    }

    const std::string table = readUntil(terminal, "Number of the certificate");
    // Token certificates come after the file store's, with their token beside the name.
    const auto row = table.find("Token RSA Signer [Signing Token]");
    ASSERT_NE(row, std::string::npos) << table;
    EXPECT_NE(table.find("  1  Signer  "), std::string::npos) << table;
    const auto lineStart = table.rfind('\n', row) + 1;
    const std::string number =
        table.substr(lineStart, table.find_first_of(' ', lineStart + 3) - lineStart);
    type(terminal, std::to_string(std::stoi(number)) + "\n");

    const std::string prompt = readUntil(terminal, "Enter PIN for Signing Token: ");
    EXPECT_NE(prompt.find("Enter PIN for Signing Token: "), std::string::npos) << prompt;
    hsm_->deleteToken(kToken);
    type(terminal, std::string(kPin) + "\n");
    const std::string rest = readUntil(terminal, "\x04never");  // to the end
    EXPECT_EQ(rest.find(kPin), std::string::npos) << "the PIN was echoed";
    close(terminal);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 51) << "the request's code was -" << WEXITSTATUS(status);
}

// Open descriptors of this process.
std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

// Resident memory of this process in kB.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Every caller loads the engine, signs and unloads it; with a token, each cycle initialises
// the module, logs in, signs, logs out and finalises it.  Nothing may stay behind.
TEST(TokenCyclesTest, LoadsSignsAndUnloadsRepeatedly) {
    ScratchDir scratch;
    TestStore store(scratch.path() / "store");
    const TestHierarchy hierarchy;
    hierarchy.install(store);
    const SoftHsm hsm;
    hsm.initToken(kToken, kSoPin, kPin);
    hsm.generateKeyPair(kToken, kPin, "rsa:2048", "01", "cycling");
    CertificateSpec spec = named("Token Cycling Signer");
    spec.publicKey = hsm.publicKey(kToken, "01");
    const TestCertificate signer = hierarchy.issue(spec);
    hsm.writeCertificate(kToken, kPin, "01", "cycling", signer.der());
    setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);
    const std::string pinFile = scratch.write("pin.txt", std::string(kPin) + "\n").string();
    chmod(pinFile.c_str(), 0600);
    setenv("NOTAR2_PIN_FILE", pinFile.c_str(), 1);
    const std::string notes = scratch.write("notes.txt", "notes to be signed\n").string();
    const NOTAR_PROP prop = makeRequest(notes.c_str(), SIG_TYPE_ENVELOPING);

    std::size_t descriptors = 0;
    long resident = 0;
    constexpr int kWarmUp = 50;
    for (int cycle = 0; cycle < 200; ++cycle) {
        if (cycle == kWarmUp) {
            descriptors = openDescriptors();
            resident = residentKilobytes();
        }
        {
            EngineLibrary engine;
            ASSERT_TRUE(engine.complete()) << engine.loadError();
            const EngineResult result = engine.sign(prop);
            ASSERT_EQ(result.error(), 1) << "cycle " << cycle << ": " << engine.errorMessage();
        }
        void* stillLoaded = dlopen(NOTAR2_LIBRARY_NAME, RTLD_NOW | RTLD_NOLOAD);
        if (stillLoaded != nullptr) {
            dlclose(stillLoaded);
            FAIL() << "the engine stayed loaded after dlclose in cycle " << cycle;
        }
    }
    EXPECT_EQ(openDescriptors(), descriptors);
#if !defined(NOTAR2_TEST_ADDRESS_SANITIZER)
    // 150 signings that each kept something would keep it 150 times over; allocator slack
    // stays well below that.  (AddressSanitizer keeps freed memory in quarantine, so there its
    // leak checker judges instead.)
    EXPECT_LT(residentKilobytes() - resident, 2048) << "kB more after 150 more cycles";
#else
    (void)resident;
#endif
}

}  // namespace
}  // namespace notar2::test
