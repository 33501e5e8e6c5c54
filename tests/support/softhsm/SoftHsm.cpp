#include "SoftHsm.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace notar2::test {
namespace {

std::filesystem::path makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/notar2-softhsm-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create a token folder");
    }
    return pattern;
}

// Both ends of a pipe, closed when it goes away.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe2");
        }
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeEnd(int end) {
        if (fds[end] >= 0) {
            ::close(fds[end]);
            fds[end] = -1;
        }
    }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// Reads both pipes to their end at once, so a tool that fills one never blocks on it.
void drain(Pipe& out, Pipe& err, std::string& outText, std::string& errText) {
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* texts[2] = {&outText, &errText};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

SoftHsm::SoftHsm() : folder_(makeTemporaryDirectory()) {
    std::filesystem::create_directory(folder_ / "tokens");
    std::ofstream(folder_ / "softhsm2.conf")
        << "directories.tokendir = " << (folder_ / "tokens").string() << "\n"
        << "objectstore.backend = file\n"
        << "log.level = ERROR\n";
    const std::map<std::string, std::string> environment = {
        {"SOFTHSM2_CONF", (folder_ / "softhsm2.conf").string()},
        {"NOTAR2_PKCS11_MODULE", kModulePath},
    };
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        savedEnvironment_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
}

SoftHsm::~SoftHsm() {
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string SoftHsm::run(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    Pipe out;
    Pipe err;
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&files.actions, err.fds[1], 2);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ);
    if (spawned != 0) {
        throw std::system_error(spawned, std::generic_category(), "cannot start " + program);
    }
    out.closeEnd(1);
    err.closeEnd(1);
    std::string outText;
    std::string errText;
    drain(out, err, outText, errText);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& word : words) {
            command += word + " ";
        }
        throw std::runtime_error(command + "failed:\n" + errText + outText);
    }
    return outText;
}

void SoftHsm::initToken(const std::string& label, const std::string& soPin,
                        const std::string& userPin) const {
    run("softhsm2-util",
        {"--init-token", "--free", "--label", label, "--so-pin", soPin, "--pin", userPin});
}

void SoftHsm::generateKeyPair(const std::string& token, const std::string& pin,
                              const std::string& keyType, const std::string& idHex,
                              const std::string& label) const {
    // The tool makes private keys sensitive and never extractable already; --sensitive says
    // so explicitly in case its default changes.
    run("pkcs11-tool",
        {"--module", kModulePath, "--token-label", token, "--login", "--pin", pin, "--keypairgen",
         "--key-type", keyType, "--id", idHex, "--label", label, "--usage-sign", "--sensitive"});
}

std::shared_ptr<EVP_PKEY> SoftHsm::publicKey(const std::string& token,
                                             const std::string& idHex) const {
    const std::filesystem::path file = folder_ / ("pubkey-" + token + "-" + idHex + ".der");
    run("pkcs11-tool", {"--module", kModulePath, "--token-label", token, "--read-object", "--type",
                        "pubkey", "--id", idHex, "-o", file.string()});
    std::ifstream in(file, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der.size()));
    if (key == nullptr) {
        throw std::runtime_error("the public key " + idHex + " of token " + token +
                                 " is not a SubjectPublicKeyInfo");
    }
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void SoftHsm::writeCertificate(const std::string& token, const std::string& pin,
                               const std::string& idHex, const std::string& label,
                               const std::vector<unsigned char>& der) const {
    const std::filesystem::path file = folder_ / ("cert-" + token + "-" + idHex + ".der");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    run("pkcs11-tool",
        {"--module", kModulePath, "--token-label", token, "--login", "--pin", pin, "--write-object",
         file.string(), "--type", "cert", "--id", idHex, "--label", label});
}

void SoftHsm::deleteToken(const std::string& label) const {
    run("softhsm2-util", {"--delete-token", "--token", label});
}

}  // namespace notar2::test
