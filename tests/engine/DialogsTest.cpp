// The engine's dialogs without a window: the picker's rows and choice, the terminal and
// non-interactive back-ends, the certificate file, and the two column formats.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "ScratchDir.h"
#include "certs/CertificateText.h"
#include "dialogs/CertificateFormats.h"
#include "dialogs/CertificatePicker.h"
#include "dialogs/Dialogs.h"
#include "pki/TestPki.h"
#include "runtime/CertServices.h"
#include "runtime/ProgramDirectory.h"

namespace notar2::test {
namespace {

// Covers the dialog code at three levels: the plain column formats, the back-ends driven directly,
// and the free prompt functions that take no back-end argument. PipeTerminal and PseudoTerminal
// sit between a test and a terminal back-end, feeding typed text in and collecting what was
// written. DialogsTest loads the certificate services before each body and unloads them
// afterwards. Tests that need certificates call fillStore() first and then compare rows, choices
// and files with certs_, whose order equals the order of the rows. Settings travel through NOTAR2_
// environment variables, which belong to the whole process.
TEST(CertificateFormatsTest, SerialNumberBytesInHexPairs) {
    const unsigned char serial[] = {0x01, 0xA2};
    // Every byte gives two lower-case digits and a space, the last one included, so two bytes make
    // six characters.
    EXPECT_EQ(formatSerialNumber(serial, sizeof serial), "01 a2 ");
    const unsigned char one[] = {0x0F};
    EXPECT_EQ(formatSerialNumber(one, 1), "0f ");
    // A null pointer is valid input as long as the length is zero.
    EXPECT_EQ(formatSerialNumber(nullptr, 0), "");
}

TEST(CertificateFormatsTest, ExpirationDateIsUtcWithoutLeadingZeros) {
    // Half an hour before midnight UTC, so a formatter using local time would print 10.1.2005 in
    // Tokyo (08:30 the next day) and in Kiritimati (13:30 the next day).
    const int64_t lateOnNinthJanuary2005 = 1105313400;  // 2005-01-09 23:30:00 UTC
    const char* saved = std::getenv("TZ");
    // Copied at once, because a later setenv may overwrite the storage that getenv pointed to;
    // afterwards `saved` is only compared with null.
    const std::string previous = saved != nullptr ? saved : "";
    for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Tokyo"}) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_EQ(formatExpirationDate(lateOnNinthJanuary2005), "9.1.2005") << zone;
    }
    // Midnight UTC at the start of the day; two-digit days and months are printed in full.
    EXPECT_EQ(formatExpirationDate(1702598400), "15.12.2023");
    // An unset TZ and an empty one are different states, so a variable that was absent is removed
    // again instead of being set to "".
    saved != nullptr ? setenv("TZ", previous.c_str(), 1) : unsetenv("TZ");
    tzset();
}

// A terminal made of two pipes: what the test types, and what the dialog writes.
class PipeTerminal {
  public:
    // All typed text goes into the pipe before anything reads from it, so it must fit the pipe's
    // buffer, or write would block here.
    explicit PipeTerminal(const std::string& typed) {
        EXPECT_EQ(pipe(in_), 0);
        EXPECT_EQ(pipe(out_), 0);
        EXPECT_EQ(write(in_[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // With the write end closed, the back-end meets end of input after the typed text;
        // otherwise a read beyond the last line would wait forever.
        close(in_[1]);
        // The dialog's write end stays open, so a blocking read in screen() would hang once the
        // pipe is empty; this way it returns -1 and ends the loop.
        fcntl(out_[0], F_SETFL, O_NONBLOCK);
        backend_ = makeTerminalDialogBackend(in_[0], out_[1]);
    }
    // in_[1] was closed by the constructor and must not be closed again, since its number may have
    // been reused by then.
    ~PipeTerminal() {
        close(in_[0]);
        close(out_[0]);
        close(out_[1]);
    }
    DialogBackend& backend() { return *backend_; }
    // Drains the pipe, so a second call returns only what was written since the first. Call it
    // after the dialog has returned to get the whole screen.
    std::string screen() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(out_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int in_[2];
    int out_[2];
    std::unique_ptr<DialogBackend> backend_;
};

class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loadCertServicesFrom(NOTAR2_LIBRARY_DIR "/");
        // A fatal failure in SetUp keeps the test body from running without the library.
        ASSERT_NE(certServicesHandle(), nullptr);
        // Showing a certificate must not start a viewer during the tests.
        savedPath_ = std::getenv("PATH");
        setenv("PATH", scratch_.path().c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        unloadCertServices();
    }

    // Three certificates of the personal store, listed in the order of their file names.
    void fillStore() {
        const TestHierarchy pki;
        // The names are deliberately out of alphabetical order: a picker that sorted by subject
        // instead of keeping the store's order would show Alice first and fail.
        certs_ = {pki.issue(named("Carol")), pki.issue(named("Alice")), pki.issue(named("Bob"))};
        store_.addToMy(certs_[0], "1-carol");
        store_.addToMy(certs_[1], "2-alice");
        store_.addToMy(certs_[2], "3-bob", false);
    }

    // Must be declared before store_, whose initializer already uses this folder's path.
    ScratchDir scratch_;
    TestStore store_{scratch_.path() / "store"};
    std::vector<TestCertificate> certs_;
    std::string savedPath_;
};

TEST_F(DialogsTest, PickerListsTheStoreAndChoosesByThumbprint) {
    fillStore();
    const auto second = certs_[1].thumbprintHex();
    // The variable gets the thumbprint in upper case while the rows report it as thumbprintHex()
    // spells it, so the match has to ignore letter case.
    std::string upper = second;
    for (char& c : upper) {
        // toupper is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    setenv("NOTAR2_CERT", upper.c_str(), 1);
    const auto backend = makeNonInteractiveDialogBackend();
    CertificatePicker picker(*backend);
    ASSERT_EQ(picker.show(), 1);

    ASSERT_EQ(picker.rows().size(), 3u);
    const char* expected[] = {"Carol", "Alice", "Bob"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(picker.rows()[i].issuedTo, expected[i]);
        EXPECT_EQ(picker.rows()[i].issuedBy, TestHierarchy::kIntermediateName);
        EXPECT_EQ(picker.rows()[i].thumbprintHex, certs_[i].thumbprintHex());
    }
    const CertContextPtr chosen = picker.takeChosen();
    ASSERT_TRUE(chosen);
    // Position 0 means the text starts with the certificate's own data. Comparing just 60
    // characters keeps the check independent of line breaks further on.
    EXPECT_EQ(certificateText(chosen.get()).find(certs_[1].base64Der().substr(0, 60)), 0u);
}

// An empty variable, a thumbprint that no certificate in the store has, and an absent variable
// must all end the same way: result 0 and a null certificate.
TEST_F(DialogsTest, NonInteractivePickerCancelsWithoutAKnownThumbprint) {
    fillStore();
    for (const char* wanted : {"", "0000000000000000000000000000000000000000"}) {
        setenv("NOTAR2_CERT", wanted, 1);
        CertContextPtr chosen;
        EXPECT_EQ(showCertificatePicker(chosen), 0) << wanted;
        EXPECT_FALSE(chosen);
    }
    unsetenv("NOTAR2_CERT");
    CertContextPtr chosen;
    EXPECT_EQ(showCertificatePicker(chosen), 0);
}

TEST_F(DialogsTest, TerminalPickerChoosesByNumber) {
    fillStore();
    // With three rows, 7 is out of range and x is no number; both bring the question back instead
    // of cancelling. Numbering starts at 1, so the final 2 means certs_[1], Alice.
    PipeTerminal terminal("7\nx\n2\n");
    CertificatePicker picker(terminal.backend());
    ASSERT_EQ(picker.show(), 1);
    const std::string screen = terminal.screen();
    EXPECT_NE(screen.find("Choose certificate to sign with"), std::string::npos);
    EXPECT_NE(screen.find("Issued to"), std::string::npos);
    EXPECT_NE(screen.find("  2  Alice"), std::string::npos) << screen;
    EXPECT_NE(screen.find("No such certificate."), std::string::npos);
    const CertContextPtr chosen = picker.takeChosen();
    ASSERT_TRUE(chosen);
    char name[64];
    NOTAR2_CERT_FUNCTION(CertGetNameStringA)
    (chosen.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
    EXPECT_STREQ(name, "Alice");
}

// The empty string leaves nothing in the pipe, which the back-end sees as end of input. Like an
// empty line it cancels, and takeChosen() then yields null.
TEST_F(DialogsTest, TerminalPickerCancelsOnEmptyAnswerOrEndOfInput) {
    fillStore();
    for (const char* typed : {"\n", ""}) {
        PipeTerminal terminal(typed);
        CertificatePicker picker(terminal.backend());
        EXPECT_EQ(picker.show(), 0);
        EXPECT_FALSE(picker.takeChosen());
    }
}

TEST_F(DialogsTest, TerminalPickerShowsACertificate) {
    fillStore();
    // "s 3" shows the third certificate without choosing it, and the empty line then cancels, so
    // show() returns 0 although the file was written.
    PipeTerminal terminal("s 3\n\n");
    CertificatePicker picker(terminal.backend());
    EXPECT_EQ(picker.show(), 0);
    const std::string written = [&] {
        std::ifstream in(getProgramFilesDirectory() + "tmp.cer", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // rfind with position 0 can match only at the start of the text, so this is a "begins with"
    // test.
    EXPECT_EQ(written.rfind("-----BEGIN CERTIFICATE-----\r\n", 0), 0u);
    EXPECT_NE(written.find(certs_[2].base64Der().substr(0, 60)), std::string::npos);
}

TEST_F(DialogsTest, CertificateFileIsRewritten) {
    for (const char* text : {"Zmlyc3Q=", "c2Vjb25k"}) {
        // The path is the same for both texts. The whole content is compared below, so a second
        // certificate appended to the first would fail.
        const std::string path = writeCertificateFile(text);
        ASSERT_EQ(path, getProgramFilesDirectory() + "tmp.cer");
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first argument keep the line from being parsed as a
        // function declaration.
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_EQ(written, std::string("-----BEGIN CERTIFICATE-----\r\n") + text +
                               "\r\n-----END CERTIFICATE-----\r\n");
    }
}

TEST_F(DialogsTest, TerminalStatusMarksEachState) {
    StatusDialog dialog = StatusDialog::forVerification();
    // States 0, 1 and 2 have marks of their own. Any other number, here 9, gets seven blanks, the
    // width of "[ ok ] ", so the texts stay aligned.
    dialog.lines = {{"good line", 0}, {"bad line", 1}, {"unknown line", 2}, {"no mark", 9}};
    dialog.certificateText = "";
    // The first line asks for the certificate and runs the callback once; the empty line after it
    // ends the dialog.
    PipeTerminal terminal("c\n\n");
    int shown = 0;
    terminal.backend().showStatus(dialog, [&] { ++shown; });
    const std::string screen = terminal.screen();
    EXPECT_NE(screen.find("[ ok ] good line"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[FAIL] bad line"), std::string::npos);
    EXPECT_NE(screen.find("[ ?? ] unknown line"), std::string::npos);
    EXPECT_NE(screen.find("       no mark"), std::string::npos);
    EXPECT_EQ(shown, 1);
}

TEST_F(DialogsTest, TerminalPasswordPrompt) {
    {
        PipeTerminal terminal("s3cret phrase\n");
        // The line end is removed, but the space inside the phrase is kept.
        EXPECT_EQ(terminal.backend().promptPassword(), "s3cret phrase");
        EXPECT_NE(terminal.screen().find("Enter HMAC Passord: "), std::string::npos);
    }
    // End of input counts as an empty password, so the caller gets "" and is not left waiting.
    PipeTerminal closed("");
    EXPECT_EQ(closed.backend().promptPassword(), "");
}

// A real terminal: the prompt switches its echo off, which pipes cannot show.
class PseudoTerminal {
  public:
    // The back-end reads and writes on the slave side, as a program in a terminal does; the test
    // plays the user on the master side.
    PseudoTerminal() {
        EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        backend_ = makeTerminalDialogBackend(slave_, slave_);
    }
    ~PseudoTerminal() {
        close(master_);
        close(slave_);
    }
    DialogBackend& backend() { return *backend_; }
    int slave() const { return slave_; }

    // What the terminal shows until `wanted` appears (or a few seconds pass without output).
    std::string readUntil(const std::string& wanted) {
        std::string text;
        pollfd ready{master_, POLLIN, 0};
        // Each wait for output is limited to five seconds, so a prompt that never comes fails the
        // test instead of hanging it. Text that arrives in the same read after `wanted` is
        // returned too and is gone for the next call.
        while (text.find(wanted) == std::string::npos && poll(&ready, 1, 5000) > 0) {
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
    // Keys pass through the terminal's line handling, so "\x04" acts as end of input instead of
    // reaching the reader as a byte.
    void type(const std::string& keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<DialogBackend> backend_;
};

TEST_F(DialogsTest, TerminalPinPromptReadsWithoutEcho) {
    struct Case {
        const char* name;
        const char* typed;
        std::optional<std::string> pin;
    };
    const Case cases[] = {
        {"a PIN", "482915\n", std::string("482915")},
        {"empty answer", "\n", std::nullopt},
        {"end of input", "\x04", std::nullopt},  // Ctrl-D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal terminal;
        std::optional<Secret> pin;
        // promptPin blocks until a line is typed, so it runs in its own thread while the test
        // inspects the terminal. `pin` may be read only after join().
        std::thread prompt([&] { pin = terminal.backend().promptPin("Signing Token"); });
        EXPECT_NE(terminal.readUntil("Enter PIN for Signing Token: ")
                      .find("Enter PIN for Signing Token: "),
                  std::string::npos);
        termios mode{};
        // The mode is read as soon as the prompt is visible, so the back-end has to switch echo
        // off before it writes the prompt.
        ASSERT_EQ(tcgetattr(terminal.slave(), &mode), 0);
        EXPECT_EQ(mode.c_lflag & ECHO, 0u) << "echo is on while the PIN is typed";
        terminal.type(c.typed);
        prompt.join();
        // Fatal, because the comparison below dereferences `pin`.
        ASSERT_EQ(pin.has_value(), c.pin.has_value());
        if (c.pin) {
            EXPECT_EQ(std::string(pin->c_str(), pin->size()), *c.pin);
        }
        // Only the line end is echoed, never the PIN; echo is back on afterwards.
        EXPECT_EQ(terminal.readUntil("\n").find("482915"), std::string::npos);
        ASSERT_EQ(tcgetattr(terminal.slave(), &mode), 0);
        EXPECT_NE(mode.c_lflag & ECHO, 0u);
    }
}

// Modes 0600 and 0400 are accepted, while one permission bit for group or others is enough for a
// refusal, as 0640, 0604 and 0620 show. The PIN is the first line without its "\n" or "\r\n". A
// refusal caused by the file gives no PIN and a complaint that names the path.
TEST_F(DialogsTest, NonInteractivePinComesOnlyFromAPrivateFile) {
    struct Case {
        const char* name;
        const char* content;  // null: no file at that path
        mode_t mode;
        std::optional<std::string> pin;
        const char* complaint;  // on standard error; null: nothing said
    };
    const Case cases[] = {
        {"first line", "482915\nsecond line\n", 0600, std::string("482915"), nullptr},
        {"no line end", "482915", 0400, std::string("482915"), nullptr},
        {"carriage return", "482915\r\n", 0600, std::string("482915"), nullptr},
        {"group may read", "482915\n", 0640, std::nullopt, "readable or writable by others"},
        {"others may read", "482915\n", 0604, std::nullopt, "readable or writable by others"},
        {"group may write", "482915\n", 0620, std::nullopt, "readable or writable by others"},
        {"missing", nullptr, 0, std::nullopt, "No such file"},
    };
    const auto backend = makeNonInteractiveDialogBackend();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a file of its own, so the mode set for one, such as the read-only 0400,
        // cannot get in the way of writing the next.
        const std::string path = (scratch_.path() / (std::string(c.name) + ".pin")).string();
        if (c.content != nullptr) {
            // The temporary stream is closed at the end of the statement, so the content is on
            // file before the mode changes and the prompt reads it.
            std::ofstream(path, std::ios::binary) << c.content;
            // Set explicitly, because the mode of a newly created file depends on the process's
            // umask.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        setenv("NOTAR2_PIN_FILE", path.c_str(), 1);
        testing::internal::CaptureStderr();
        const std::optional<Secret> pin = backend->promptPin("Signing Token");
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(pin.has_value(), c.pin.has_value());
        if (c.pin) {
            EXPECT_EQ(std::string(pin->c_str(), pin->size()), *c.pin);
        }
        if (c.complaint != nullptr) {
            EXPECT_NE(said.find(c.complaint), std::string::npos) << said;
            EXPECT_NE(said.find(path), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }

    // A folder, and (where the test may give a file away) a file of another user.
    setenv("NOTAR2_PIN_FILE", scratch_.path().c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(backend->promptPin("Signing Token"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
    // Giving a file to another user needs root, so an ordinary run skips this case.
    if (geteuid() == 0) {
        const std::string path = (scratch_.path() / "foreign.pin").string();
        std::ofstream(path) << "482915\n";
        // Mode 0600 passes the permission check, which leaves the owner as the reason for
        // refusing.
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        setenv("NOTAR2_PIN_FILE", path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(backend->promptPin("Signing Token"));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not owned by this user"),
                  std::string::npos);
    }

    // No file named: cancelled without a word.
    unsetenv("NOTAR2_PIN_FILE");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(backend->promptPin("Signing Token"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// With NOTAR2_UI set to "none" the free functions must answer without any input: the password is
// empty and the status dialog does not wait.
TEST_F(DialogsTest, NonInteractiveAnswers) {
    setenv("NOTAR2_UI", "none", 1);
    EXPECT_EQ(promptHmacPassword(), "");
    StatusDialog dialog = StatusDialog::forSigning();
    showStatusDialog(dialog);  // skipped, returns at once
}

TEST_F(DialogsTest, QtWithoutItsModuleFallsBackToNoDialogs) {
    // The test program's folder holds no Qt dialog module.
    setenv("NOTAR2_UI", "qt", 1);
    // A missing module is reported as a null back-end. The prompts below must cope with that and
    // give the answers of a cancelled dialog.
    EXPECT_EQ(makeQtDialogBackend(), nullptr);
    EXPECT_EQ(promptHmacPassword(), "");
    // Removed so that no PIN can come from a file that an earlier test named.
    unsetenv("NOTAR2_PIN_FILE");
    EXPECT_FALSE(promptTokenPin("Signing Token"));
}

}  // namespace
}  // namespace notar2::test
