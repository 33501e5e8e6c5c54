// No one to ask: the picker takes the certificate named by NOTAR2_CERT (a thumbprint in hex,
// any case) and is cancelled without it; the password prompt answers empty; the PIN comes
// from the file named by NOTAR2_PIN_FILE; status windows are skipped.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "dialogs/DialogBackend.h"

namespace notar2 {
namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Longer than any PIN; a bigger file is read no further.
constexpr std::size_t kPinFileLimit = 4096;

void refusePinFile(const char* path, const char* why) {
    std::fprintf(stderr, "NOTAR2_PIN_FILE %s: %s; no PIN given\n", path, why);
}

// The first line of the PIN file, without its end.  The file must be the user's alone: a PIN
// others can read is no longer secret, so such a file is refused rather than used.
std::optional<Secret> readPinFile() {
    const char* path = std::getenv("NOTAR2_PIN_FILE");
    if (path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    // Non-blocking, so that a FIFO given by mistake does not hang the request.
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) {
        refusePinFile(path, std::strerror(errno));
        return std::nullopt;
    }
    // Checked on the open file, so that what is read is what was checked.
    struct stat info {};
    const char* refusal = nullptr;
    if (fstat(file, &info) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "not a regular file";
    } else if (info.st_uid != geteuid()) {
        refusal = "not owned by this user";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refusal = "readable or writable by others (chmod 600 it)";
    }
    if (refusal != nullptr) {
        close(file);
        refusePinFile(path, refusal);
        return std::nullopt;
    }
    std::string text;
    text.reserve(kPinFileLimit);  // one buffer, wiped below
    char buffer[512];
    ssize_t n = 0;
    while (text.size() < kPinFileLimit && (n = read(file, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        text.append(buffer, std::min(static_cast<std::size_t>(n), kPinFileLimit - text.size()));
        if (text.find('\n') != std::string::npos) {
            break;
        }
    }
    const bool failed = n < 0;
    const int readError = errno;
    close(file);
    OPENSSL_cleanse(buffer, sizeof buffer);
    if (failed) {
        wipeString(text);
        refusePinFile(path, std::strerror(readError));
        return std::nullopt;
    }
    std::size_t end = text.find('\n');
    end = end == std::string::npos ? text.size() : end;
    if (end > 0 && text[end - 1] == '\r') {
        --end;
    }
    Secret pin(std::string_view(text).substr(0, end));
    wipeString(text);
    return pin;
}

class NonInteractiveDialogBackend final : public DialogBackend {
  public:
    int pickCertificate(const std::vector<CertificateRow>& rows, PickerActions& actions) override {
        const char* wanted = std::getenv("NOTAR2_CERT");
        if (wanted == nullptr || *wanted == '\0') {
            return kPickerCancel;
        }
        const std::string thumbprint = lowerCase(wanted);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].thumbprintHex == thumbprint) {
                return actions.accept(row) ? kPickerOk : kPickerCancel;
            }
        }
        return kPickerCancel;
    }

    void showStatus(const StatusDialog&, const std::function<void()>&) override {}
    std::string promptPassword() override { return {}; }
    std::optional<Secret> promptPin(const std::string&) override { return readPinFile(); }
    void openFile(const std::string&) override {}
    void showMessage(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

}  // namespace

std::unique_ptr<DialogBackend> makeNonInteractiveDialogBackend() {
    return std::make_unique<NonInteractiveDialogBackend>();
}

}  // namespace notar2
