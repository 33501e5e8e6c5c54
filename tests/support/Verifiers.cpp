/*
 * Starts external programs, collects what they print and their exit code, and builds the command
 * lines of the signature verifiers on top of that. Every verifier call ends in runProgram and so
 * in spawn, which blocks until the child has finished. A failure to start is reported through an
 * exitCode of -1, not by an exception.
 */
#include "Verifiers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace notar2::test {
namespace {

// Runs the program with standard error, and standard output unless `standardOutput` is set,
// into `output`.
ProgramRun spawn(const std::vector<std::string>& argv, const char* standardOutput) {
    ProgramRun run;
    int out[2];
    // With O_CLOEXEC the child keeps only the copies made by the dup2 actions below, not the
    // pipe's own descriptors.
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (standardOutput != nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standardOutput,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        // The pointers borrow from `argv`, which outlives the spawn call; the const_cast only
        // satisfies the signature of posix_spawnp.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never report the end of
    // the output. If the spawn failed, no writer is left and the loop ends at once.
    close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // otherwise block while the parent waits for it. A child killed by a signal keeps exitCode at
    // -1.
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv) { return spawn(argv, nullptr); }

ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::filesystem::path& standardOutput) {
    return spawn(argv, standardOutput.c_str());
}

ProgramRun xmlsecVerify(const std::filesystem::path& file, std::vector<std::string> options) {
    // The caller's options end up between "--verify" and the file name.
    options.insert(options.begin(), {"xmlsec1", "--verify"});
    options.push_back(file.string());
    return runProgram(options);
}

ProgramRun pssVerify(const std::filesystem::path& file,
                     const std::filesystem::path& certificatePem) {
    const auto script = std::filesystem::path(NOTAR2_SUPPORT_DIR) / "pss_verify.py";
    return runProgram(
        {"/usr/bin/python3", script.string(), file.string(), certificatePem.string()});
}

std::optional<std::filesystem::path> dsigVerifierScript() {
    const std::filesystem::path script =
        std::filesystem::path(NOTAR2_SHARED_DIR) / "verifiers" / "dsigverify.py";
    if (!std::filesystem::exists(script)) {
        return std::nullopt;
    }
    return script;
}

ProgramRun dsigVerify(const std::filesystem::path& file, const std::vector<std::string>& options) {
    const auto script = dsigVerifierScript();
    if (!script) {
        // A missing script gives the same result as a program that did not start: exitCode -1 and
        // no output.
        return {};
    }
    std::vector<std::string> argv = {"/usr/bin/python3", script->string(), file.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return runProgram(argv);
}

}  // namespace notar2::test
