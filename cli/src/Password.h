// Where the HMAC password comes from: never the command line, where other users could read it.
#pragma once

#include <getopt.h>

#include <optional>
#include <string>
#include <vector>

namespace notar2::cli {

enum class PasswordSource { None, Prompt, File, Environment };

struct PasswordOption {
    PasswordSource source = PasswordSource::None;
    std::string argument;  // the file or the variable name
};

// The command-line options that say where the password is: --password-prompt,
// --password-file=FILE and --password-env=NAME.
void addPasswordOptions(std::vector<option>& options);
// Takes a getopt_long result that is one of those options; false for any other.
bool takePasswordOption(int code, const char* argument, PasswordOption& password);

// The password, or nothing with `error` set.  A file's final line end is not part of it.
std::optional<std::string> readPassword(const PasswordOption& option, std::string& error);

// Reads a line from the controlling terminal with echo off.
std::optional<std::string> promptWithoutEcho(const std::string& prompt);

}  // namespace notar2::cli
