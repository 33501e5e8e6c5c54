// notar2 verify: checks the first signature of a document and the certificate it carries.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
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

namespace notar2::cli {
namespace {

constexpr const char kUsage[] =
    "Usage: notar2 verify [OPTION]... FILE\n"
    "Verify the first signature of the document FILE and check the certificate it carries.\n"
    "\n"
    "      --check-crl           include the revocation check in the certificate checks\n"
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
    "After the checks come the signature method and the digest method of the references\n"
    "(rsa-sha256, sha256, ...) as the document names them; a warning on standard error says\n"
    "when one of them rests on SHA-1 (or MD5), which is weak.\n"
    "\n"
    "For a XAdES signature, the lines that follow give its profile (XAdES B-B or B-T), the\n"
    "signing time it states, whether its SigningCertificateV2 names the certificate that\n"
    "verified, and for B-T the time of the signature time-stamp and the subject of the\n"
    "time-stamping authority's certificate.\n"
    "\n"
    "On a terminal, a verification that takes longer than a second shows one progress line\n"
    "on standard error, removed when it ends.  Ctrl+C or SIGTERM stops it at its next safe\n"
    "point; a second Ctrl+C ends the tool at once.\n"
    "\n"
    "Exit status: 0 valid; 3 the signature is valid, but a certificate check failed;\n"
    "1 not valid, or not verified; 2 wrong usage; 4 the engine could not be loaded;\n"
    "130 (Ctrl+C) or 143 (SIGTERM) cancelled.\n";

enum Option { kCheckCrl = 256, kStatusWindow };

// The engine's answer to a request its progress callback cancelled.
constexpr int kCancelledByCaller = -64;

// The algorithms' lines after the verdict, and a warning for each weak one.
void reportAlgorithms(const SignatureAlgorithms& algorithms) {
    const std::string method = algorithms.signatureMethod.empty()
                                   ? std::string("(none)")
                                   : shortAlgorithmName(algorithms.signatureMethod);
    std::vector<std::string> digests;  // each one once, in the order of the references
    for (const std::string& uri : algorithms.digestMethods) {
        const std::string name = uri.empty() ? "(none)" : shortAlgorithmName(uri);
        if (std::find(digests.begin(), digests.end(), name) == digests.end()) {
            digests.push_back(name);
        }
    }
    std::string digestList;
    for (const std::string& name : digests) {
        digestList += (digestList.empty() ? "" : ", ") + name;
    }
    std::printf("signature method: %s\n", method.c_str());
    std::printf("digest method: %s\n", digests.empty() ? "(no reference)" : digestList.c_str());
    std::fflush(stdout);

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

int runVerify(int argc, char** argv) {
    std::vector<option> options = {
        {"check-crl", no_argument, nullptr, kCheckCrl},
        {"status-window", no_argument, nullptr, kStatusWindow},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
    };
    addPasswordOptions(options);
    options.push_back({nullptr, 0, nullptr, 0});
    bool checkCrl = false;
    bool statusWindow = false;
    bool quiet = false;
    PasswordOption password;
    optind = 1;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":qh", options.data(), nullptr)) != -1;) {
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
    if (argc - optind != 1) {
        return usageError("verify",
                          argc == optind ? "missing document to verify" : "one document at a time");
    }
    std::string error;
    const auto files = fileList({argv[optind]}, error);
    const auto key = files ? readPassword(password, error) : std::nullopt;
    if (!files || !key) {
        return usageError("verify", error);
    }

    EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "notar2: cannot load the engine: %s\n", engine.error().c_str());
        return kExitEngineMissing;
    }
    NOTAR_PROP prop{};
    prop.cFileNames = files->c_str();
    prop.bShowDlg = statusWindow ? 1 : 0;
    prop.bCheckCRL = checkCrl ? 1 : 0;
    prop.hmacPassword = key->empty() ? nullptr : key->c_str();
    const Interruption interruption;
    ProgressLine progress(!quiet && ::isatty(STDERR_FILENO) == 1);
    EngineAnswer answer;
    if (engine.offersProgress()) {
        NOTAR_OPTIONS verifyingOptions;
        std::memset(&verifyingOptions, 0, sizeof verifyingOptions);
        verifyingOptions.cbSize = sizeof verifyingOptions;
        verifyingOptions.progress = ProgressLine::callback;
        verifyingOptions.progressContext = &progress;
        answer = engine.verifyWithOptions(prop, verifyingOptions);
    } else {
        answer = engine.verify(prop);
    }
    progress.clear();
    if (answer.code == kCancelledByCaller || Interruption::requested()) {
        return Interruption::report();
    }
    // Read while the engine is loaded: Xerces is then started already, and a scan does not
    // start it again (a start builds tables that cost more than the scan of a small document).
    // One read for both: an enveloped signature stands at the end of a document of any size.
    std::optional<SignatureAlgorithms> algorithms;
    std::optional<XadesFacts> xades;
    if (!isUrl(*files)) {
        SignatureAlgorithmsHandler algorithmsHandler;
        XadesFactsReader xadesReader;
        if (scanDocument(*files, {&algorithmsHandler, &xadesReader.handler()})) {
            algorithms = algorithmsHandler.result();
            xades = xadesReader.result();
        }
    }

    const std::string status = answer.status.size() == 4 ? answer.status : "XXXX";
    for (const StatusText& line :
         {timeStatusText(status[0]), chainStatusText(status[1]), signatureStatusText(status[2]),
          revocationStatusText(status[3])}) {
        const char* mark = line.state == kStateGood  ? "[ ok ]"
                           : line.state == kStateBad ? "[FAIL]"
                                                     : "[ ?? ]";
        std::printf("%s %s\n", mark, line.text.c_str());
    }
    std::printf("result: %d %s\n", answer.code,
                answer.code == 1 ? "(valid)" : codeText(answer.code).c_str());
    if (!answer.message.empty() && answer.code != 1) {
        std::printf("message: %s\n", answer.message.c_str());
    }
    if (algorithms) {
        reportAlgorithms(*algorithms);
    }
    if (xades) {
        for (const std::string& line : describeXadesFacts(*xades)) {
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    if (answer.code == 1) {
        return kExitOk;
    }
    return status[2] == '1' && isCertificateCheckCode(answer.code) ? kExitCertificateProblem
                                                                   : kExitFailure;
}

}  // namespace notar2::cli
