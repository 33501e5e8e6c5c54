// notar2 sign: every signing request the engine takes.
#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <notar2/EllipticSignature.h>
#include <notar2/OutputFile.h>
#include <notar2/ResultTexts.h>

#include "Commands.h"
#include "EngineSession.h"
#include "Interruption.h"
#include "Password.h"
#include "ProgressLine.h"
#include "RequestText.h"

namespace notar2::cli {
namespace {

// The flush is part of the test because fwrite may only fill the buffer, and an error such as a
// full disk then shows up only when the buffer is written out.
bool writeStandardOutput(std::string_view content) {
    return std::fwrite(content.data(), 1, content.size(), stdout) == content.size() &&
           std::fflush(stdout) == 0;
}

// Printed by --help. The defaults, accepted names and exit statuses given here are repeated from
// the code of runSign and its helpers, so a change there needs one here.
constexpr const char kUsage[] =
    "Usage: notar2 sign [OPTION]... FILE...\n"
    "   or: notar2 sign [OPTION]... URL\n"
    "Sign files, chosen elements of an XML document, or a web resource.\n"
    "\n"
    "  -o, --output=FILE         write the signature document to FILE\n"
    "                            (default: standard output)\n"
    "  -t, --type=TYPE           detached (default), enveloped or enveloping\n"
    "  -n, --nodes=PATHS         the elements of an XML document to sign, as node paths\n"
    "                            (\"0;X;\" signs the first child of the document element);\n"
    "                            with several files, one entry per XML file, each ended by \"@\"\n"
    "      --ids=LIST            Id values for the signed elements, separated by \";\"\n"
    "  -d, --digest=NAME         the digest of the references and of the signature method:\n"
    "                            sha1 (default), sha256, sha384 or sha512\n"
    "      --signature-scheme=SCHEME\n"
    "                            how an RSA key signs: pkcs1 (RSASSA-PKCS1-v1_5, default)\n"
    "                            or pss (RSASSA-PSS); needs an RSA certificate key\n"
    "  -x, --xades=LEVEL         a XAdES signature: b (the signing certificate and time\n"
    "                            signed with the data) or t (b with a time-stamp over the\n"
    "                            signature value); needs a certificate key\n"
    "      --tsa=URL             the time-stamping authority for --xades=t (RFC 3161)\n"
    "      --check-crl           include the revocation check in the certificate checks\n"
    "      --status-window       show the engine's status window at the end\n"
    "  -q, --quiet               show no progress line\n"
    "      --password-prompt     sign with an HMAC key: ask for its password\n"
    "      --password-file=FILE  sign with an HMAC key: its password is in FILE\n"
    "      --password-env=NAME   sign with an HMAC key: its password is in variable NAME\n"
    "  -h, --help                show this help and exit\n"
    "\n"
    "Without a password the key is that of a certificate of the personal store, chosen in\n"
    "the certificate picker (NOTAR2_UI; NOTAR2_CERT names it by thumbprint without asking).\n"
    "Several FILEs are signed under one signature.  The signature method follows the key and\n"
    "the digest: rsa-sha256, hmac-sha256 or ecdsa-sha256 with --digest=sha256.  A certificate\n"
    "with an elliptic-curve key (P-256, P-384, P-521) signs only with a SHA-2 digest.\n"
    "--signature-scheme=pss makes it shaN-rsa-MGF1 (MGF1 with the same digest, a salt as\n"
    "long as the digest).\n"
    "--xades=t asks the authority at --tsa for a time-stamp; the authority's certificate\n"
    "must chain to a root of the store.\n"
    "\n"
    "On a terminal, a request that takes longer than a second shows one progress line on\n"
    "standard error (done, speed, time left, phase), removed when it ends.  Ctrl+C or\n"
    "SIGTERM stops the request at its next safe point and leaves the --output FILE as it\n"
    "was; a second Ctrl+C ends the tool at once.\n"
    "\n"
    "Exit status: 0 signed; 3 signed, but a certificate check failed; 1 not signed;\n"
    "2 wrong usage; 4 the engine could not be loaded; 130 (Ctrl+C) or 143 (SIGTERM)\n"
    "cancelled.\n";

// Codes for options without a short letter. They start at 256, above the value of any option
// letter, so a case label for one cannot clash with a case label for the other. The codes of the
// password options must differ from these too, since takePasswordOption sees each code first.
enum Option { kCheckCrl = 256, kStatusWindow, kIds, kTsa, kSignatureScheme };

// The engine's answer to a request its progress callback cancelled.
constexpr int kCancelledByCaller = -64;

// The digest names the engine takes, in lower case; nothing for any other.
std::optional<std::string> digestName(std::string name) {
    for (char& c : name) {
        // std::tolower is undefined for negative values other than EOF, and a plain char can be
        // negative, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The lower-case copy is what gets returned, so "SHA256" reaches the engine as "sha256" and
    // later comparisons with "sha1" need no case handling.
    for (const char* known : {"sha1", "sha256", "sha384", "sha512"}) {
        if (name == known) {
            return name;
        }
    }
    return std::nullopt;
}

// The engine's profile for a --xades level; nothing for an unknown one.
std::optional<std::string> xadesProfile(std::string level) {
    for (char& c : level) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (level == "b") {
        return std::string("xades-b");
    }
    if (level == "t") {
        return std::string("xades-t");
    }
    return std::nullopt;
}

// The engine's signatureScheme for a --signature-scheme name: empty for pkcs1, which is
// what an engine does without the field; nothing for an unknown one.
std::optional<std::string> signatureScheme(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "pkcs1") {
        // An empty string means a known scheme that needs no field, while nullopt means an unknown
        // name; the caller must test the optional itself, not the text in it.
        return std::string();
    }
    if (name == "pss") {
        return name;
    }
    return std::nullopt;
}

// Matches the exact lower-case spelling, unlike the digest, level and scheme names, which are
// lowered first: "Detached" is unknown here.
std::optional<int> signatureType(const std::string& name) {
    if (name == "detached") {
        return SIG_TYPE_DETACHED;
    }
    if (name == "enveloped") {
        return SIG_TYPE_ENVELOPED;
    }
    if (name == "enveloping") {
        return SIG_TYPE_ENVELOPING;
    }
    return std::nullopt;
}

}  // namespace

// Runs in a fixed order: parse the options, check how they combine, build the file list and read
// the password, load the engine, sign, report on standard error, then write the document. Each
// step returns early on failure, so wrong usage is reported before the engine is loaded, and no
// output is written unless the engine gave a document. An interruption is looked for after signing
// and again after writing, and then decides the exit status.
int runSign(int argc, char** argv) {
    std::vector<option> options = {
        {"output", required_argument, nullptr, 'o'},
        {"type", required_argument, nullptr, 't'},
        {"digest", required_argument, nullptr, 'd'},
        {"xades", required_argument, nullptr, 'x'},
        {"tsa", required_argument, nullptr, kTsa},
        {"signature-scheme", required_argument, nullptr, kSignatureScheme},
        {"nodes", required_argument, nullptr, 'n'},
        {"ids", required_argument, nullptr, kIds},
        {"check-crl", no_argument, nullptr, kCheckCrl},
        {"status-window", no_argument, nullptr, kStatusWindow},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
    };
    addPasswordOptions(options);
    // getopt_long finds the end of the table by this all-zero entry, so it must come after the
    // password options.
    options.push_back({nullptr, 0, nullptr, 0});
    std::string output;
    std::string nodes;
    std::string ids;
    std::string digest = "sha1";
    std::string profile;
    std::string scheme;
    // Optional, so that a missing --tsa and one with an empty value can be told apart in the
    // checks after the loop.
    std::optional<std::string> tsa;
    int type = SIG_TYPE_DETACHED;
    bool checkCrl = false;
    bool statusWindow = false;
    bool quiet = false;
    PasswordOption password;
    // getopt_long keeps its position in globals, so the scan is set to begin at argv[1]. Clearing
    // opterr silences its own messages, as optionError reports the problem instead.
    optind = 1;
    opterr = 0;
    // The leading ":" makes a missing argument come back as ':' rather than '?', so the two
    // mistakes can be told apart. Both end in the default case.
    for (int c; (c = getopt_long(argc, argv, ":o:t:d:x:n:qh", options.data(), nullptr)) != -1;) {
        // Password options have no case below, so without this check first they would be reported
        // as option errors.
        if (takePasswordOption(c, optarg, password)) {
            continue;
        }
        switch (c) {
            case 'o':
                output = optarg;
                break;
            case 't': {
                const auto parsed = signatureType(optarg);
                if (!parsed) {
                    return usageError("sign",
                                      std::string("unknown signature type '") + optarg + "'");
                }
                type = *parsed;
                break;
            }
            case 'd': {
                const auto parsed = digestName(optarg);
                if (!parsed) {
                    return usageError("sign", std::string("unknown digest '") + optarg +
                                                  "' (sha1, sha256, sha384 or sha512)");
                }
                digest = *parsed;
                break;
            }
            case 'x': {
                const auto parsed = xadesProfile(optarg);
                if (!parsed) {
                    return usageError("sign",
                                      std::string("unknown XAdES level '") + optarg + "' (b or t)");
                }
                profile = *parsed;
                break;
            }
            case kTsa:
                tsa = optarg;
                break;
            case kSignatureScheme: {
                const auto parsed = signatureScheme(optarg);
                if (!parsed) {
                    return usageError("sign", std::string("unknown signature scheme '") + optarg +
                                                  "' (pkcs1 or pss)");
                }
                scheme = *parsed;
                break;
            }
            case 'n':
                nodes = optarg;
                break;
            case kIds:
                ids = optarg;
                break;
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
                // Help ends the scan at once: later options are not looked at and no file name is
                // needed.
                return kExitOk;
            default:
                return optionError("sign", c, argv);
        }
    }
    // Checked after the loop because the options may come in either order. An empty URL counts as
    // none here.
    if (profile == "xades-t" && (!tsa || tsa->empty())) {
        return usageError("sign", "--xades=t needs the time-stamping authority's --tsa=URL");
    }
    // Here a --tsa that was given at all is enough, even an empty one, so it is refused with level
    // b or without --xades instead of being silently ignored.
    if (tsa && profile != "xades-t") {
        return usageError("sign", "--tsa is for --xades=t only");
    }
    // What remains from optind on are the file names; the GNU getopt_long moves them behind the
    // options, so "a.xml -q" works like "-q a.xml".
    const std::vector<std::string> names(argv + optind, argv + argc);
    if (names.empty()) {
        return usageError("sign", "missing file to sign");
    }
    if (names.size() > 1 && isUrl(names[0])) {
        return usageError("sign", "a URL is signed on its own");
    }
    std::string error;
    const auto files = fileList(names, error);
    // The password is read only once the file list is good, so nobody is asked for a password for
    // a request that cannot be made. Both steps report through the same error text.
    const auto key = files ? readPassword(password, error) : std::nullopt;
    if (!files || !key) {
        return usageError("sign", error);
    }
    // An empty key means further down that no password was given, and the request would go to a
    // certificate key. A password source that yields nothing is therefore refused here rather than
    // changing the kind of key.
    if (password.source != PasswordSource::None && key->empty()) {
        return usageError("sign", "the password is empty");
    }
    const std::string& fileNames = *files;

    EngineSession engine;
    if (!engine.ready()) {
        std::fprintf(stderr, "notar2: cannot load the engine: %s\n", engine.error().c_str());
        return kExitEngineMissing;
    }
    // The structure borrows its texts: the pointers set below lead into files, nodes, ids and key,
    // which must stay alive and unchanged until the engine has answered.
    NOTAR_PROP prop{};
    prop.cFileNames = fileNames.c_str();
    prop.xmlNodePaths = nodes.c_str();
    prop.sigType = type;
    prop.bShowDlg = statusWindow ? 1 : 0;
    prop.bCheckCRL = checkCrl ? 1 : 0;
    // Null stands for Ids that were not given, so an empty --ids= is treated like none.
    prop.cURIId = ids.empty() ? nullptr : ids.c_str();
    prop.hmacPassword = key->empty() ? nullptr : key->c_str();
    // True for a request that sets nothing beyond what sign() can be asked for. An explicit
    // --digest=sha1 or --signature-scheme=pkcs1 still counts as plain, since both leave the same
    // values as the defaults.
    const bool plain = digest == "sha1" && profile.empty() && scheme.empty();
    const Interruption interruption;
    // Drawn only when standard error is a terminal, so a log that captures it gets no carriage
    // returns or erase sequences. It is declared before the signing call because its address is
    // handed over as the callback's context.
    ProgressLine progress(!quiet && ::isatty(STDERR_FILENO) == 1);
    NOTAR_OPTIONS signingOptions;
    // Zeroing first leaves each field not set below null or 0, including the progress callback
    // when the engine does not offer one.
    std::memset(&signingOptions, 0, sizeof signingOptions);
    signingOptions.cbSize = sizeof signingOptions;
    signingOptions.digestAlgorithm = digest.c_str();
    signingOptions.profile = profile.empty() ? nullptr : profile.c_str();
    signingOptions.timestampUrl = tsa ? tsa->c_str() : nullptr;
    signingOptions.signatureScheme = scheme.empty() ? nullptr : scheme.c_str();
    EngineAnswer answer;
    // Even a plain request takes this path when progress is offered, because the callback, and
    // with it cancelling during the signing, can be passed only in the options.
    if (engine.offersProgress()) {
        signingOptions.progress = ProgressLine::callback;
        signingOptions.progressContext = &progress;
        answer = engine.signWithOptions(prop, signingOptions);
        // A plain request must end the same way whichever call made it, so a SHA-1 document signed
        // with an elliptic-curve key is not accepted here. The code set below leads to the hint
        // about --digest and to the failure status.
        if (plain && answer.hasDocument &&
            signedWithEllipticCurveKey(answer.document(), type, fileNames.c_str())) {
            // Replacing the whole answer drops the message and certificate status along with the
            // document, so nothing of the refused signature is reported or written.
            answer = EngineAnswer{};
            answer.code = kKeyRefusedBySign;
        }
    } else if (plain) {
        // An engine without progress: a plain SHA-1 signature is what sign() makes.
        answer = engine.sign(prop);
    } else if (!engine.offersOptions()) {
        // Names one option only, taking --xades before --signature-scheme before --digest: with
        // --xades=b --digest=sha256 the message speaks of "--xades".
        const std::string asked = !profile.empty()  ? "--xades"
                                  : !scheme.empty() ? "--signature-scheme=" + scheme
                                                    : "--digest=" + digest;
        std::fprintf(stderr, "notar2: the engine cannot sign with %s: %s lacks %s\n", asked.c_str(),
                     NOTAR2_LIBRARY_NAME, NOTAR2_SIGNWITHOPTIONS_SYMBOL);
        return kExitEngineMissing;
    } else {
        // The engine takes options but no callback, so a signal during this call is noticed only
        // by the check after it.
        answer = engine.signWithOptions(prop, signingOptions);
    }
    // The report goes to the same stream, so a line still drawn would run into its first words.
    progress.clear();
    // A signal that came after the engine's last safe point still keeps the output unwritten.
    if (answer.code == kCancelledByCaller || Interruption::requested()) {
        return Interruption::report();
    }

    // The report goes to standard error because standard output may carry the signature document
    // itself.
    std::fprintf(stderr, "result: %d %s\n", answer.code,
                 answer.code == 1 ? "(signed)" : codeText(answer.code).c_str());
    if (!answer.message.empty() && answer.code != 1) {
        std::fprintf(stderr, "message: %s\n", answer.message.c_str());
    }
    if (!answer.status.empty()) {
        std::fprintf(stderr, "certificate status: %s\n", answer.status.c_str());
    }
    // With a password no certificate is chosen, so the hint would not apply.
    if (answer.code == kNoCertificateChosen && password.source == PasswordSource::None) {
        std::fprintf(stderr, "%s", kChooseCertificateHint);
    }
    // The hint tells the user to pick a SHA-2 digest, which would be pointless advice if one had
    // been asked for already.
    if (answer.code == kKeyRefusedBySign && digest == "sha1") {
        std::fprintf(stderr,
                     "hint: a certificate with an elliptic-curve key signs with "
                     "--digest=sha256, sha384 or sha512\n");
    }
    // The document decides, not the code: an answer with another code than 1 may still hold a
    // signature, which is then written and reflected in the exit status.
    if (!answer.hasDocument) {
        return kExitFailure;
    }
    progress.restart();
    // Called by writeOutputFile with the bytes written so far; it redraws the line and answers
    // true once an interruption was requested.
    const auto writing = [&](std::size_t written) {
        progress.update(written, answer.document().size(), NOTAR_PHASE_WRITING);
        return Interruption::requested();
    };
    if (output.empty() || output == "-") {
        // A write that failed after an interruption is not reported as an error; the check after
        // the writing answers for it.
        if (!writeStandardOutput(answer.document()) && !Interruption::requested()) {
            std::fprintf(stderr, "notar2: cannot write the standard output\n");
            return kExitFailure;
        }
    } else if (const int failure =
                   writeOutputFile(output, answer.document(), LockedFolder::Fail, writing);
               failure != 0 && !Interruption::requested()) {
        // Takes the progress line away first so that the message starts on an empty line.
        progress.clear();
        std::fprintf(stderr, "notar2: cannot write %s: %s\n", output.c_str(),
                     std::strerror(failure));
        return kExitFailure;
    }
    progress.clear();
    // An interruption wins over the signing result, even if the last byte had been written by
    // then.
    if (Interruption::requested()) {
        return Interruption::report();
    }
    // Code 1 is success and a certificate-check code has a status of its own. Any other code is a
    // failure, although its document has been written.
    return answer.code == 1                      ? kExitOk
           : isCertificateCheckCode(answer.code) ? kExitCertificateProblem
                                                 : kExitFailure;
}

}  // namespace notar2::cli
