// The commands of the notar2 tool.  Each takes its own arguments (argv[0] is the command's
// name) and returns the process exit status.
#pragma once

#include <string>

namespace notar2::cli {

// Exit statuses, the same for every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // nothing was signed or the signature is not valid
inline constexpr int kExitUsage = 2;
// Signed, or the signature is valid, but a certificate check failed (result codes -13 to -40).
inline constexpr int kExitCertificateProblem = 3;
inline constexpr int kExitEngineMissing = 4;

// The engine's answer when no certificate was chosen to sign with.
inline constexpr int kNoCertificateChosen = -3;
// How to choose one where no window or terminal can ask.
inline constexpr const char kChooseCertificateHint[] =
    "hint: name the signing certificate by its thumbprint in NOTAR2_CERT "
    "('notar2 store list' shows them), or sign on a terminal to choose it there\n";

int runSign(int argc, char** argv);
int runVerify(int argc, char** argv);
int runStore(int argc, char** argv);

// "notar2: MESSAGE" and a pointer to --help on standard error; returns kExitUsage.
int usageError(const char* command, const std::string& message);

// The usage error for what getopt_long returned for a bad option (':' or '?').
int optionError(const char* command, int result, char** argv);

}  // namespace notar2::cli
