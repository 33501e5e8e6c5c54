/*
 * Records from the command line where a password comes from, and fetches it in a separate step.
 * addPasswordOptions extends a getopt_long table, takePasswordOption turns the codes that come
 * back into a source and argument, and readPassword acts on them. An absent optional means
 * failure, so an empty password remains a valid result.
 */
#include "Password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace notar2::cli {

namespace {
// Numbered from 400, above any character value, so these codes cannot collide with short option
// letters.
enum PasswordOptionCode { kPromptOption = 400, kFileOption, kEnvironmentOption };
}  // namespace

// Adds no terminator: getopt_long needs an all-zero entry last, so that one has to be appended
// after these.
void addPasswordOptions(std::vector<option>& options) {
    options.push_back({"password-prompt", no_argument, nullptr, kPromptOption});
    options.push_back({"password-file", required_argument, nullptr, kFileOption});
    options.push_back({"password-env", required_argument, nullptr, kEnvironmentOption});
}

// Replaces whatever an earlier option stored in password, so the last one given counts. False
// leaves password untouched and tells the caller that the code belongs to another option.
bool takePasswordOption(int code, const char* argument, PasswordOption& password) {
    switch (code) {
        case kPromptOption:
            password = {PasswordSource::Prompt, ""};
            return true;
        case kFileOption:
            password = {PasswordSource::File, argument};
            return true;
        case kEnvironmentOption:
            password = {PasswordSource::Environment, argument};
            return true;
        default:
            return false;
    }
}

std::optional<std::string> promptWithoutEcho(const std::string& prompt) {
    // The controlling terminal is opened directly, so prompting works even when standard input is
    // redirected.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        return std::nullopt;
    }
    (void)!write(terminal, prompt.data(), prompt.size());
    termios saved{};
    const bool isTerminal = tcgetattr(terminal, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only ECHO is cleared, so the terminal's line editing stays as it was. TCSAFLUSH also
        // discards input typed before the change.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    std::string line;
    char c = 0;
    // End of input or a read error ends the line just as a newline does, and what was gathered so
    // far is returned.
    while (read(terminal, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    if (isTerminal) {
        tcsetattr(terminal, TCSAFLUSH, &saved);
    }
    (void)!write(terminal, "\n", 1);
    close(terminal);
    return line;
}

std::optional<std::string> readPassword(const PasswordOption& option, std::string& error) {
    switch (option.source) {
        case PasswordSource::None:
            return std::string();
        case PasswordSource::Prompt:
            if (auto typed = promptWithoutEcho("Password: ")) {
                return typed;
            }
            error = "no terminal to ask for the password on";
            return std::nullopt;
        case PasswordSource::File: {
            std::ifstream file(option.argument, std::ios::binary);
            if (!file) {
                error = "cannot read the password file " + option.argument;
                return std::nullopt;
            }
            std::string password((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
            // Removes one line end at most: "abc\r\n" gives "abc", while "abc\n\n" keeps one
            // newline. A final CR with no LF after it stays part of the password.
            if (!password.empty() && password.back() == '\n') {
                password.pop_back();
                if (!password.empty() && password.back() == '\r') {
                    password.pop_back();
                }
            }
            return password;
        }
        case PasswordSource::Environment: {
            const char* value = std::getenv(option.argument.c_str());
            // Only an unset variable is an error; one set to nothing gives an empty password.
            if (value == nullptr) {
                error = "the variable " + option.argument + " is not set";
                return std::nullopt;
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

}  // namespace notar2::cli
