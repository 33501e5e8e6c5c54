// notar2 verify: checks the first signature of a document and the certificate it carries, and
// validates every signature of it with a report.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <notar2/ResultTexts.h>
#include <notar2/StatusTexts.h>
#include <notar2/XadesFacts.h>

#include "Commands.h"
#include "EngineSession.h"
#include "Interruption.h"
#include "Password.h"
#include "ProgressLine.h"
#include "RequestText.h"
#include "SignatureAlgorithms.h"
#include "ValidationVerdict.h"

namespace notar2::cli {
namespace {

// The exit statuses listed at the end are a promise to scripts; keep them in step with what
// runVerify returns.
constexpr const char kUsage[] =
    "Usage: notar2 verify [OPTION]... FILE\n"
    "Verify the signatures of the document FILE and the certificates they carry.\n"
    "\n"
    "      --check-crl           include the revocation check in the certificate checks\n"
    "      --report=FORMAT       write the validation report as xml (ETSI TS 119 102-2) or\n"
    "                            json; on standard output unless --report-output is given,\n"
    "                            the other lines then going to standard error\n"
    "      --report-output=FILE  write the report to FILE\n"
    "      --policy=FILE         validate under the policy in FILE (JSON, see\n"
    "                            share/notar2/default-policy.json)\n"
    "      --at=TIME             validate as of TIME, e.g. 2031-01-01T00:00:00Z\n"
    "      --status-window       show the engine's status window at the end\n"
    "  -q, --quiet               show no progress line\n"
    "      --password-prompt     an HMAC signature: ask for its password\n"
    "      --password-file=FILE  an HMAC signature: its password is in FILE\n"
    "      --password-env=NAME   an HMAC signature: its password is in variable NAME\n"
    "  -h, --help                show this help and exit\n"
    "\n"
    "Without a password option, an HMAC signature's password is asked for in the engine's\n"
    "password prompt (NOTAR2_UI).\n"
    "\n"
    "The four status lines and the result speak of the first signature.  After them come\n"
    "its signature method and the digest method of its references (rsa-sha256, sha256, ...)\n"
    "as the document names them; a warning on standard error says when one of them rests on\n"
    "SHA-1 (or MD5), which is weak.  For a XAdES signature, the lines that follow give its\n"
    "profile, the signing time it states, whether its SigningCertificateV2 names the\n"
    "certificate that verified, and the time and authority of its signature time-stamp.\n"
    "\n"
    "Then every signature of the document, counter-signatures under the signature they\n"
    "counter-sign, with its validation: TOTAL-PASSED, TOTAL-FAILED or INDETERMINATE and\n"
    "why, its level, signer and signing time, and what each of its references covers.\n"
    "\n"
    "On a terminal, a verification that takes longer than a second shows one progress line\n"
    "on standard error, removed when it ends.  Ctrl+C or SIGTERM stops it at its next safe\n"
    "point; a second Ctrl+C ends the tool at once.\n"
    "\n"
    "Exit status: 0 every signature TOTAL-PASSED; 3 some signature INDETERMINATE (none\n"
    "failed); 1 some signature TOTAL-FAILED, or none verified; 2 wrong usage; 4 the engine\n"
    "could not be loaded; 130 (Ctrl+C) or 143 (SIGTERM) cancelled.\n";

// Starts at 256, above every character code, so that no long option can be mistaken for 'q', 'h'
// or the '?' and ':' that getopt_long returns itself.
enum Option { kCheckCrl = 256, kStatusWindow, kReport, kReportOutput, kPolicy, kAt };

struct ValidationChoice {
    std::string report;  // "xml", "json" or empty: no report
    std::string reportOutput;
    std::string policy;
    std::string at;
    // True when the user wants something that takes an engine with validation. reportOutput is
    // left out, because runVerify refuses it without a report.
    bool asked() const { return !report.empty() || !policy.empty() || !at.empty(); }
};

// Writes `text` to `path`, whole or not at all.
bool writeReport(const std::string& path, std::string_view text, std::string& error) {
    // Lies beside the target and so normally on the same file system, where rename replaces the
    // old report in one step. A reader finds the old report or the new one, never half of one.
    const std::string partial = path + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The order matters: the file is closed even after a short write, buffered data that cannot be
    // written shows up as an error of fclose, and the rename happens just when both went well.
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        // Comes after the message is made, since remove may change errno.
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

// The engine's answers to a request its progress callback cancelled, and to options it
// refuses.
constexpr int kCancelledByCaller = -64;
constexpr int kUnsupportedOption = -48;

// The algorithms' lines after the verdict, and a warning for each weak one.
void reportAlgorithms(const SignatureAlgorithms& algorithms, std::FILE* out) {
    const std::string method = algorithms.signatureMethod.empty()
                                   ? std::string("(none)")
                                   : shortAlgorithmName(algorithms.signatureMethod);
    std::vector<std::string> digests;  // each one once, in the order of the references
    for (const std::string& uri : algorithms.digestMethods) {
        const std::string name = uri.empty() ? "(none)" : shortAlgorithmName(uri);
        // Compares the shortened names, so references with sha256, sha1 and sha256 are listed as
        // "sha256, sha1" and a weak digest is warned about once.
        if (std::find(digests.begin(), digests.end(), name) == digests.end()) {
            digests.push_back(name);
        }
    }
    std::string digestList;
    for (const std::string& name : digests) {
        digestList += (digestList.empty() ? "" : ", ") + name;
    }
    std::fprintf(out, "signature method: %s\n", method.c_str());
    std::fprintf(out, "digest method: %s\n",
                 digests.empty() ? "(no reference)" : digestList.c_str());
    // Standard output may be buffered and standard error is not; without the flush, the warnings
    // could appear before the lines they refer to.
    std::fflush(out);

    if (isWeakAlgorithm(method)) {
        std::fprintf(stderr, "notar2: warning: the signature method %s rests on a weak digest\n",
                     method.c_str());
    }
    for (const std::string& name : digests) {
        if (isWeakAlgorithm(name)) {
            std::fprintf(stderr, "notar2: warning: the digest method %s is weak\n", name.c_str());
        }
    }
}

}  // namespace

// Works in phases whose order counts. Options, document and password are checked before the engine
// is loaded, so that wrong usage is reported at once. The engine then answers through the richest
// call it offers: validation, verification with progress, or plain verification. Cancellation is
// dealt with before anything is printed about the document. The lines for the reader and the
// report follow, and the exit status comes last: from the verdict on all signatures if there is
// one, otherwise from the engine's code.
int runVerify(int argc, char** argv) {
    std::vector<option> options = {
        {"check-crl", no_argument, nullptr, kCheckCrl},
        {"status-window", no_argument, nullptr, kStatusWindow},
        {"report", required_argument, nullptr, kReport},
        {"report-output", required_argument, nullptr, kReportOutput},
        {"policy", required_argument, nullptr, kPolicy},
        {"at", required_argument, nullptr, kAt},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
    };
    addPasswordOptions(options);
    // getopt_long stops at an all-zero entry, so this must stay the last one, after the password
    // options.
    options.push_back({nullptr, 0, nullptr, 0});
    bool checkCrl = false;
    bool statusWindow = false;
    bool quiet = false;
    PasswordOption password;
    ValidationChoice validation;
    // getopt keeps its position in a global that an earlier scan may have moved. With opterr at 0
    // it prints nothing itself and optionError does the reporting.
    optind = 1;
    opterr = 0;
    // The leading colon makes a missing argument come back as ':' instead of '?', so the two
    // mistakes can be told apart.
    for (int c; (c = getopt_long(argc, argv, ":qh", options.data(), nullptr)) != -1;) {
        // Password options are taken here first and never reach the switch, where they would count
        // as unknown.
        if (takePasswordOption(c, optarg, password)) {
            continue;
        }
        switch (c) {
            case kCheckCrl:
                checkCrl = true;
                break;
            case kStatusWindow:
                statusWindow = true;
                break;
            case kReport:
                validation.report = optarg;
                if (validation.report != "xml" && validation.report != "json") {
                    return usageError("verify", "--report takes xml or json");
                }
                break;
            case kReportOutput:
                validation.reportOutput = optarg;
                break;
            case kPolicy:
                validation.policy = optarg;
                break;
            case kAt:
                validation.at = optarg;
                break;
            case 'q':
                quiet = true;
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return kExitOk;
            default:
                return optionError("verify", c, argv);
        }
    }
    // getopt_long has moved the operands behind the options, so the difference is their number.
    // For "verify a.xml --quiet", argc is 3 and optind ends at 2, which leaves one document.
    if (argc - optind != 1) {
        return usageError("verify",
                          argc == optind ? "missing document to verify" : "one document at a time");
    }
    std::string error;
    const auto files = fileList({argv[optind]}, error);
    // The password is read after the document has been accepted, so nobody is asked for one in
    // vain, and error still holds the reason of whichever step failed.
    const auto key = files ? readPassword(password, error) : std::nullopt;
    if (!files || !key) {
        return usageError("verify", error);
    }
    // Without a format there would be nothing to write to the file, so this is refused instead of
    // ignored.
    if (!validation.reportOutput.empty() && validation.report.empty()) {
        return usageError("verify", "--report-output needs --report");
    }

    EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "notar2: cannot load the engine: %s\n", engine.error().c_str());
        return kExitEngineMissing;
    }
    // The structure borrows its strings: files and key must stay alive and unchanged until the
    // last engine call.
    NOTAR_PROP prop{};
    prop.cFileNames = files->c_str();
    prop.bShowDlg = statusWindow ? 1 : 0;
    prop.bCheckCRL = checkCrl ? 1 : 0;
    // An empty password is passed as null, which leaves asking for one to the engine's own prompt.
    prop.hmacPassword = key->empty() ? nullptr : key->c_str();
    const Interruption interruption;
    // Off a terminal the progress line would just fill a log or a pipe with control characters.
    ProgressLine progress(!quiet && ::isatty(STDERR_FILENO) == 1);
    const bool validating = engine.offersValidation();
    // Falling back to plain verification would silently drop the report, policy or time the user
    // asked for, so the run ends here.
    if (validation.asked() && !validating) {
        std::fprintf(stderr, "notar2: this engine cannot validate with a report\n");
        return kExitEngineMissing;
    }
    NOTAR_OPTIONS verifyingOptions;
    // Fields not set below must read as zero or null. cbSize tells the engine how much of the
    // structure it may read.
    std::memset(&verifyingOptions, 0, sizeof verifyingOptions);
    verifyingOptions.cbSize = sizeof verifyingOptions;
    verifyingOptions.progress = ProgressLine::callback;
    verifyingOptions.progressContext = &progress;
    // Null stands for an option that was not given. The strings belong to validation, which
    // outlives the calls.
    verifyingOptions.policyFile = validation.policy.empty() ? nullptr : validation.policy.c_str();
    verifyingOptions.validationTime = validation.at.empty() ? nullptr : validation.at.c_str();
    EngineAnswer answer;
    std::optional<ValidationVerdict> verdict;
    std::string report;
    if (validating) {
        // The JSON report carries the verdicts and the summary; an XML report is asked for
        // on its own.
        verifyingOptions.reportFormat = "json";
        answer = engine.validateWithOptions(prop, verifyingOptions);
        // Without a document the verdict stays empty, and the exit status is taken from the
        // answer's code at the end.
        if (answer.hasDocument) {
            verdict = readValidationVerdict(std::string(answer.document()));
            report = std::string(answer.document());
        }
        // XML costs a second validation, which is pointless when the first was cancelled or its
        // options were refused. The code, status and verdict remain those of the first run.
        if (validation.report == "xml" && answer.code != kCancelledByCaller &&
            answer.code != kUnsupportedOption && !Interruption::requested()) {
            verifyingOptions.reportFormat = "xml";
            const EngineAnswer xml = engine.validateWithOptions(prop, verifyingOptions);
            // Replaces the JSON text even when no XML came back; otherwise JSON would be written
            // out as the XML report.
            report = xml.hasDocument ? std::string(xml.document()) : std::string();
        }
    } else if (engine.offersProgress()) {
        // This engine reports progress but does not validate, so it is told the smaller V3 size
        // and not that of the whole structure. Policy and time are null here, since a request for
        // either has already ended the run above.
        verifyingOptions.cbSize = NOTAR_OPTIONS_V3_SIZE;
        answer = engine.verifyWithOptions(prop, verifyingOptions);
    } else {
        answer = engine.verify(prop);
    }
    // Must come before any output, or the first line would run into the progress line.
    progress.clear();
    // The signal may also arrive after the engine has finished; the run then still counts as
    // cancelled and no result is printed.
    if (answer.code == kCancelledByCaller || Interruption::requested()) {
        return Interruption::report();
    }
    // Read while the engine is loaded: Xerces is then started already, and a scan does not
    // start it again (a start builds tables that cost more than the scan of a small document).
    // One read for both: an enveloped signature stands at the end of a document of any size.
    std::optional<SignatureAlgorithms> algorithms;
    std::optional<XadesFacts> xades;
    // The scan reads a local file, so for a URL the algorithm and XAdES lines are left out.
    if (!isUrl(*files)) {
        SignatureAlgorithmsHandler algorithmsHandler;
        XadesFactsReader xadesReader;
        // Both handlers are fed by the same pass. If it fails, both results stay empty and their
        // lines are skipped; the exit status does not depend on them.
        if (scanDocument(*files, {&algorithmsHandler, &xadesReader.handler()})) {
            algorithms = algorithmsHandler.result();
            xades = xadesReader.result();
        }
    }

    // The refused value came from the command line, so this ends as wrong usage, with the engine's
    // own message.
    if (answer.code == kUnsupportedOption && validation.asked()) {
        std::fprintf(stderr, "notar2: %s\n", answer.message.c_str());
        return kExitUsage;
    }

    // With the report on standard output, everything else goes to standard error.
    const bool reportToStdout = !validation.report.empty() && validation.reportOutput.empty();
    std::FILE* out = reportToStdout ? stderr : stdout;
    // The four characters are read by position below, so a status of another length is replaced by
    // a filler of the right one.
    const std::string status = answer.status.size() == 4 ? answer.status : "XXXX";
    // The positions are fixed: time, chain, signature, revocation.
    for (const StatusText& line :
         {timeStatusText(status[0]), chainStatusText(status[1]), signatureStatusText(status[2]),
          revocationStatusText(status[3])}) {
        // A state that is neither good nor bad is shown as open, not as a failure.
        const char* mark = line.state == kStateGood  ? "[ ok ]"
                           : line.state == kStateBad ? "[FAIL]"
                                                     : "[ ?? ]";
        std::fprintf(out, "%s %s\n", mark, line.text.c_str());
    }
    // Code 1 is the engine's success; other codes are put into words, and the engine's message, if
    // there is one, follows on its own line.
    std::fprintf(out, "result: %d %s\n", answer.code,
                 answer.code == 1 ? "(valid)" : codeText(answer.code).c_str());
    if (!answer.message.empty() && answer.code != 1) {
        std::fprintf(out, "message: %s\n", answer.message.c_str());
    }
    if (algorithms) {
        reportAlgorithms(*algorithms, out);
    }
    if (xades) {
        for (const std::string& line : describeXadesFacts(*xades)) {
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
    if (verdict && !verdict->summary.empty()) {
        // The summary brings its own line ends; the newline in front sets it off from the lines on
        // the first signature.
        std::fprintf(out, "\n%s", verdict->summary.c_str());
    }
    // Puts these lines out before the report or an error message, which may go to another stream.
    std::fflush(out);
    if (!validation.report.empty()) {
        if (report.empty()) {
            std::fprintf(stderr, "notar2: the document holds no signature to report on\n");
        } else if (reportToStdout) {
            // Written by length and without an added newline, so standard output carries exactly
            // the engine's report.
            std::fwrite(report.data(), 1, report.size(), stdout);
            std::fflush(stdout);
        } else if (!writeReport(validation.reportOutput, report, error)) {
            std::fprintf(stderr, "notar2: %s\n", error.c_str());
            // A report that could not be saved fails the command even when every signature passed,
            // since the caller would otherwise count on a file that is not there.
            return kExitFailure;
        }
    }
    if (verdict) {
        // The gravest finding wins: one TOTAL-FAILED beside one INDETERMINATE gives kExitFailure.
        // A document with no signatures fails as well, because nothing in it was verified.
        return verdict->signatures == 0 || verdict->failed ? kExitFailure
               : verdict->indeterminate                    ? kExitCertificateProblem
                                                           : kExitOk;
    }
    // From here on there is no verdict, so the engine's code for the first signature decides.
    if (answer.code == 1) {
        return kExitOk;
    }
    // The third status character is the signature's own. If it is '1' and the code concerns a
    // certificate check, the signature itself held and the trouble lies with the certificate,
    // which has a milder exit status. The filler "XXXX" never matches and ends as a failure.
    return status[2] == '1' && isCertificateCheckCode(answer.code) ? kExitCertificateProblem
                                                                   : kExitFailure;
}

}  // namespace notar2::cli
