/*
 * Gives a test a temporary folder of its own and makes the whole process live in it. The
 * constructor notes the old value of each variable in savedEnvironment_ before it overwrites or
 * removes it, and enters the folder last. The destructor undoes this from that map and then
 * deletes the folder. Environment and current directory are shared by the process, so objects that
 * overlap must go away in reverse order.
 */
#include "ScratchDir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace notar2::test {
namespace {

std::filesystem::path makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/notar2-test-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder, so from here on `pattern`
    // holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder");
    }
    return pattern;
}

}  // namespace

ScratchDir::ScratchDir()
    : path_(makeTemporaryDirectory()), previousDirectory_(std::filesystem::current_path()) {
    const std::string home = path_.string();
    const std::map<std::string, std::string> environment = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"NOTAR2_STORE_DIR", home + "/store"},
        {"NOTAR2_REGISTRY", home + "/registry"},
        {"NOTAR2_UI", "none"},
        // Tokens only where a test makes its own, so that a card on the machine never shows
        // up and no module of the system is loaded into the tests.
        {"NOTAR2_PKCS11_MODULE", "none"},
    };
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        // An empty optional means the variable was not set, which differs from set but empty; the
        // destructor needs this to choose between setenv and unsetenv.
        savedEnvironment_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Downloads in tests go to 127.0.0.1 directly, never through a proxy of the machine.
    for (const char* name :
         {"NOTAR2_CERT", "NOTAR2_PIN_FILE", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* old = std::getenv(name);
        savedEnvironment_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        unsetenv(name);
    }
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // Leaves the folder before deleting it. The error_code overloads keep a failure here from
    // throwing out of the destructor.
    std::filesystem::current_path(previousDirectory_, ignored);
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    // `name` may hold subfolders: "a/b.xml" creates "a" first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

}  // namespace notar2::test
