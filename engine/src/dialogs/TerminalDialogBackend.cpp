// The dialogs on a terminal: the picker as a numbered table, the status lines with a mark
// each, the password and the PIN read without echo.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "dialogs/DialogBackend.h"

namespace notar2 {
namespace {

// Each mark is seven characters wide, the blank one too, so that the line texts start in the same
// column.
const char* mark(int state) {
    switch (state) {
        case kStateGood:
            return "[ ok ] ";
        case kStateBad:
            return "[FAIL] ";
        case kStateUndetermined:
            return "[ ?? ] ";
        default:
            return "       ";
    }
}

// Text that fills or exceeds the width still gets one space, so that two columns never run
// together.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// The dialogs send their text with write() and take the answer from readLine() or
// readHiddenLine(). The end of input counts as cancelling or closing, so the loops that ask again
// do not spin on a closed terminal.
class TerminalDialogBackend final : public DialogBackend {
  public:
    TerminalDialogBackend(int input, int output, bool ownsDescriptors)
        : input_(input), output_(output), owns_(ownsDescriptors) {}

    ~TerminalDialogBackend() override {
        if (owns_) {
            close(input_);
            // Both can be the same descriptor, as makeOwnedTerminalDialogBackend() passes it; a
            // second close could hit a descriptor opened elsewhere in between.
            if (output_ != input_) {
                close(output_);
            }
        }
    }

    int pickCertificate(const std::vector<CertificateRow>& rows, PickerActions& actions) override {
        write("Select Certificate\nChoose certificate to sign with\n\n");
        writeTable(rows);
        for (;;) {
            write(
                "\nNumber of the certificate to sign with, 's NUMBER' to show one, "
                "Enter to cancel: ");
            const std::optional<std::string> answer = readLine();
            if (!answer || answer->empty() || *answer == "q") {
                return kPickerCancel;
            }
            // With three rows, "s 2" shows row index 1, while "2" alone passes index 1 to
            // accept(). An "s" without the space is not a number and gets the message below.
            const bool show = answer->rfind("s ", 0) == 0;
            const std::optional<std::size_t> row =
                rowNumber(show ? answer->substr(2) : *answer, rows.size());
            if (!row) {
                write("No such certificate.\n");
            } else if (show) {
                actions.showCertificate(*row);
            } else if (actions.accept(*row)) {
                return kPickerOk;
            } else {
                write("The certificate is no longer in the store.\n");
            }
        }
    }

    void showStatus(const StatusDialog& dialog,
                    const std::function<void()>& showCertificate) override {
        write("Status\n");
        for (const StatusText& line : dialog.lines) {
            write(std::string(mark(line.state)) + line.text + "\n");
        }
        for (;;) {
            write(showCertificate ? "Enter to close, 'c' to show the certificate: "
                                  : "Enter to close: ");
            const std::optional<std::string> answer = readLine();
            // Without a certificate to show, any line closes the window; with one, only an exact
            // "c" keeps it open and asks again.
            if (!answer || !showCertificate || *answer != "c") {
                return;
            }
            showCertificate();
        }
    }

    std::string promptPassword() override {
        return readHiddenLine("Enter HMAC Passord: ").value_or("");
    }

    std::optional<Secret> promptPin(const std::string& tokenLabel) override {
        // An empty answer cancels, as the end of input does: no token takes an empty PIN.
        std::optional<std::string> pin = readHiddenLine("Enter PIN for " + tokenLabel + ": ");
        if (!pin || pin->empty()) {
            return std::nullopt;
        }
        // Secret copies the text, so the string it came from has to be wiped here; its own
        // destructor would free the bytes as they are.
        Secret secret(*pin);
        wipeString(*pin);
        return secret;
    }

    void openFile(const std::string& path) override { openWithDesktop(path); }

    void showMessage(const std::string& text) override {
        write(text + "\n");
        write("Enter to close: ");
        readLine();
    }

  private:
    void write(const std::string& text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(output_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Any other failure drops the rest of the text without a report, and the dialog goes
            // on to read its answer.
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // A line read with echo off, then a line end for the one the user typed unseen.  Echo
    // goes off before the prompt shows, so that nothing typed after it is echoed or flushed.
    std::optional<std::string> readHiddenLine(const std::string& prompt) const {
        termios saved{};
        // tcgetattr fails when the input is a pipe or a file; the line is then read with no mode
        // to change or restore.
        const bool terminal = tcgetattr(input_, &saved) == 0;
        if (terminal) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(input_, TCSAFLUSH, &quiet);
        }
        write(prompt);
        std::optional<std::string> line = readLine();
        if (terminal) {
            tcsetattr(input_, TCSAFLUSH, &saved);
        }
        write("\n");
        return line;
    }

    // A line without its end; nothing at the end of input.
    std::optional<std::string> readLine() const {
        std::string line;
        line.reserve(256);  // a PIN read into it leaves no copies behind in freed buffers
        for (;;) {
            char c = 0;
            // One byte at a time, so that nothing past the line end is taken from the descriptor
            // and lost to the next reader.
            const ssize_t n = ::read(input_, &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A last line without a line end still counts: "12" and then the end of input
                // gives "12". A read error is treated as the end too.
                return line.empty() ? std::nullopt : std::optional<std::string>(std::move(line));
            }
            if (c == '\n') {
                return line;
            }
            if (c != '\r') {
                line += c;
            }
        }
    }

    void writeTable(const std::vector<CertificateRow>& rows) const {
        std::size_t widths[4] = {9, 9, 15, 9};
        for (const auto& row : rows) {
            widths[0] = std::max(widths[0], row.issuedTo.size());
            widths[1] = std::max(widths[1], row.issuedBy.size());
            widths[2] = std::max(widths[2], row.expirationDate.size());
        }
        write("  #  " + padded("Issued to", widths[0] + 2) + padded("Issued by", widths[1] + 2) +
              padded("Expiration Date", widths[2] + 2) + "Serial No\n");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            // The number is right-aligned in three places, "7" as two spaces and the digit; min
            // keeps the subtraction from wrapping for 1000 and up.
            write(std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "  " +
                  padded(rows[i].issuedTo, widths[0] + 2) +
                  padded(rows[i].issuedBy, widths[1] + 2) +
                  padded(rows[i].expirationDate, widths[2] + 2) + rows[i].serialNumber + "\n");
        }
        if (rows.empty()) {
            write("  (no certificates in the personal store)\n");
        }
    }

    static std::optional<std::size_t> rowNumber(const std::string& text, std::size_t count) {
        // Digits only, because stoul would also take a sign or leading spaces; at most nine,
        // because 999999999 fits even a 32-bit unsigned long, so stoul cannot throw.
        if (text.empty() || text.size() > 9 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const std::size_t number = std::stoul(text);
        if (number < 1 || number > count) {
            return std::nullopt;
        }
        // Users count from 1, the rows from 0: of three rows "3" gives 2, while "0" and "4" give
        // nothing.
        return number - 1;
    }

    int input_;
    int output_;
    bool owns_;
};

}  // namespace

// The caller keeps both descriptors and has to leave them open while the back-end is in use.
std::unique_ptr<DialogBackend> makeTerminalDialogBackend(int input, int output) {
    return std::make_unique<TerminalDialogBackend>(input, output, false);
}

std::unique_ptr<DialogBackend> makeOwnedTerminalDialogBackend(int terminal) {
    return std::make_unique<TerminalDialogBackend>(terminal, terminal, true);
}

}  // namespace notar2
