// Independent XML-Signature verifiers for what the engine signs: xmlsec1, the second verifier
// kept beside the repository (shared/verifiers/dsigverify.py), and pss_verify.py for the
// RSASSA-PSS signatures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace notar2::test {

struct ProgramRun {
    int exitCode = -1;   // -1 when the program could not be started or did not exit
    std::string output;  // standard output and standard error
};

// Runs argv[0] (searched in PATH) with the arguments and waits for it.
ProgramRun runProgram(const std::vector<std::string>& argv);
// The same with standard output written to the file `standardOutput`: `output` then holds
// standard error only.
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::filesystem::path& standardOutput);

// `xmlsec1 --verify OPTIONS FILE`.
ProgramRun xmlsecVerify(const std::filesystem::path& file, std::vector<std::string> options);

// pss_verify.py: the RSASSA-PSS signatures, which xmlsec1 does not check, with the signer's
// certificate in `certificatePem`.
ProgramRun pssVerify(const std::filesystem::path& file,
                     const std::filesystem::path& certificatePem);

// The second verifier; nothing when its script is not beside the repository.
std::optional<std::filesystem::path> dsigVerifierScript();
ProgramRun dsigVerify(const std::filesystem::path& file, const std::vector<std::string>& options);

}  // namespace notar2::test
