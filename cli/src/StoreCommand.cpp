// notar2 store: lists and changes the certificate store that the engine signs and verifies
// with.
#include <getopt.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "Password.h"
#include "StoreAccess.h"
#include "StoreFiles.h"
#include "TestCertificates.h"

namespace notar2::cli {
namespace {

// Printed as it stands by runStore. The command list is plain text and is not built from
// subcommands(), so a command added to that table also needs its line here.
constexpr const char kUsage[] =
    "Usage: notar2 store COMMAND [OPTION]... [ARGUMENT]\n"
    "List and change the certificate store: MY holds your certificates and their private\n"
    "keys, CA intermediate certificates and revocation lists (CRLs), ROOT the roots you trust.\n"
    "\n"
    "Commands:\n"
    "  list [--store=NAME]          list the certificates of one store, or of all three\n"
    "  import FILE [--key=KEYFILE]  add a certificate with its private key to MY\n"
    "  import-p12 FILE              add the certificate and key of a PKCS#12 file to MY,\n"
    "                               and the other certificates it carries to CA\n"
    "  add-root FILE                trust the certificates of FILE as roots\n"
    "  add-ca FILE                  add intermediate certificates to CA\n"
    "  add-crl FILE                 add a CRL to CA\n"
    "  remove THUMBPRINT            remove a certificate from the stores that hold it\n"
    "  tokens                       list the smart cards and tokens whose certificates MY\n"
    "                               shows\n"
    "  make-test-ca [--name=NAME] [--key-type=rsa|ec]\n"
    "                               make a throw-away test root and signing certificate\n"
    "\n"
    "  -h, --help                   show this help and exit\n"
    "\n"
    "Run 'notar2 store COMMAND --help' for a command's options.  The store is the folder\n"
    "NOTAR2_STORE_DIR, by default ${XDG_DATA_HOME:-~/.local/share}/notar2/store.\n"
    "\n"
    "Exit status: 0 done; 1 failed; 2 wrong usage.\n";

constexpr const char kListUsage[] =
    "Usage: notar2 store list [OPTION]...\n"
    "List the certificates of the store: whom each was issued to and by, when it expires,\n"
    "its serial number and its SHA-1 thumbprint, and in MY whether the store holds its\n"
    "private key.\n"
    "\n"
    "      --store=NAME  list only the store NAME: MY, CA or ROOT (default: all three)\n"
    "  -h, --help        show this help and exit\n"
    "\n"
    "MY also shows the certificates of smart cards and tokens, after those of the store's\n"
    "folder, with the label of the token that holds each in the column Token.\n";

constexpr const char kImportUsage[] =
    "Usage: notar2 store import [OPTION]... FILE\n"
    "Add the certificate of FILE (PEM or DER) with its private key to MY.  The key is read\n"
    "from KEYFILE, or from FILE when that holds a \"PRIVATE KEY\" block as well.\n"
    "\n"
    "      --key=KEYFILE  the certificate's private key: PKCS#8 or PEM, not encrypted\n"
    "  -h, --help         show this help and exit\n"
    "\n"
    "When FILE holds several certificates, the one the key belongs to goes into MY and the\n"
    "others into CA.  A key that belongs to none of them is refused.  Without a key the\n"
    "certificate goes into MY alone, and cannot sign.\n";

constexpr const char kImportP12Usage[] =
    "Usage: notar2 store import-p12 [OPTION]... FILE\n"
    "Add the certificate and private key of the PKCS#12 file FILE (.p12, .pfx) to MY, and\n"
    "the other certificates it carries to CA.\n"
    "\n"
    "      --passphrase-file=FILE  the passphrase is the content of FILE (without a final\n"
    "                              line end)\n"
    "  -h, --help                  show this help and exit\n"
    "\n"
    "Without --passphrase-file the passphrase is asked for on the terminal, unless the file\n"
    "has none.  A root the file carries goes into CA, which does not make it trusted: add it\n"
    "with 'notar2 store add-root' to trust it.\n";

constexpr const char kAddRootUsage[] =
    "Usage: notar2 store add-root [OPTION] FILE\n"
    "Trust the certificates of FILE as roots: add them to ROOT.  FILE holds one certificate\n"
    "in DER, or any number in PEM.\n"
    "\n"
    "  -h, --help  show this help and exit\n";

constexpr const char kAddCaUsage[] =
    "Usage: notar2 store add-ca [OPTION] FILE\n"
    "Add the intermediate certificates of FILE to CA, where chains are built through them.\n"
    "FILE holds one certificate in DER, or any number in PEM.\n"
    "\n"
    "  -h, --help  show this help and exit\n";

constexpr const char kAddCrlUsage[] =
    "Usage: notar2 store add-crl [OPTION] FILE\n"
    "Add the certificate revocation list (CRL) of FILE, in DER or PEM, to CA.  It replaces\n"
    "the stored CRL of the same issuer when it was issued later.  When the store holds this\n"
    "CRL or a newer one already, nothing changes, and that counts as done.\n"
    "\n"
    "  -h, --help  show this help and exit\n";

constexpr const char kRemoveUsage[] =
    "Usage: notar2 store remove [OPTION] THUMBPRINT\n"
    "Remove the certificate with the SHA-1 thumbprint THUMBPRINT (40 hex digits, as 'notar2\n"
    "store list' shows them; blanks and colons are ignored) from every store that holds it.\n"
    "Removed from MY, it takes its private key with it.\n"
    "\n"
    "  -h, --help  show this help and exit\n";

constexpr const char kTokensUsage[] =
    "Usage: notar2 store tokens [OPTION]\n"
    "List the smart cards and tokens that the PKCS#11 module shows: label, serial number,\n"
    "manufacturer, model, the slot (reader) that holds each, and whether it asks for a PIN.\n"
    "Their certificates appear in MY, and sign without the private key leaving the token.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "The module is NOTAR2_PKCS11_MODULE, by default p11-kit's proxy, which loads every module\n"
    "the system lists; NOTAR2_PKCS11_MODULE=none turns tokens off.\n";

constexpr const char kMakeTestCaUsage[] =
    "Usage: notar2 store make-test-ca [OPTION]...\n"
    "Make a throw-away test PKI to try the toolkit out with: a root CA \"NAME Test Root CA\",\n"
    "added to ROOT, and a certificate \"NAME Test Signer\" it issued, added to MY with its\n"
    "private key.  Standard output is the signer's thumbprint alone, e.g. for\n"
    "\n"
    "  export NOTAR2_CERT=$(notar2 store make-test-ca | tail -n1)\n"
    "\n"
    "      --name=NAME      what the certificates' names start with (default: Notar2)\n"
    "      --key-type=TYPE  the certificates' keys: rsa (2048 bits, the default) or ec\n"
    "                       (elliptic curve P-256, which signs with 'notar2 sign --digest'\n"
    "                       sha256, sha384 or sha512)\n"
    "  -h, --help           show this help and exit\n"
    "\n"
    "The certificates vouch for nobody, and the root's key is not kept: remove them with\n"
    "'notar2 store remove' when you are done.\n";

// The ids double as getopt_long's return values and as the keys of Arguments::options. Starting at
// 256 keeps them clear of the characters 'h', ':' and '?', which the same switch in runSubcommand
// handles.
enum Option { kStoreOption = 256, kKeyOption, kPassphraseFileOption, kNameOption, kKeyTypeOption };

// The parsed command line that runSubcommand hands to a subcommand. By then the number of operands
// and the option names have been checked; what the values mean is left to the subcommand.
struct Arguments {
    // Stays empty for a subcommand whose table entry names no operand.
    std::string operand;
    // An option given twice keeps its last value, since the parser assigns to the same key again.
    std::map<int, std::string> options;

    // Null means the option was not given, which differs from an empty value as in "--name=". The
    // pointer leads into the map, so it must not outlive these Arguments.
    const std::string* option(int id) const {
        const auto found = options.find(id);
        return found != options.end() ? &found->second : nullptr;
    }
};

// One row of the table in subcommands(). runSubcommand takes its parsing rules, help text and
// operand check from the row, so the run functions need none of that themselves.
struct Subcommand {
    const char* name;
    const char* usage;
    // The flag member has to stay null: getopt_long then returns the val member, which the parser
    // stores as the option's id.
    std::vector<option> options;  // each takes an argument; --help is added
    const char* operand;          // the one operand's name, or null for none
    // Returns the exit status. Failures may also be thrown as a std::exception, which
    // runSubcommand reports and turns into kExitFailure.
    int (*run)(const Arguments&);
};

// Standard output is for what the command was asked for; what goes wrong is reported here.
void note(const std::string& text) { std::fprintf(stderr, "notar2 store: %s\n", text.c_str()); }

// Lets store names and key types be typed in either case: "my" is compared as "MY".
std::string upperCase(std::string text) {
    for (char& c : text) {
        // toupper is undefined for negative values, and the bytes of a UTF-8 character are
        // negative where char is signed, hence the detour through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // The top two bits tell the bytes apart. An e with acute accent is C3 A9: C3 & C0 is C0
        // and counts, A9 & C0 is 80 and does not, so the two bytes make one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Works in two passes, because the first line cannot be padded before the widest cell of the last
// row is known. Rows may differ in length.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // The list of widths grows with the longest row so far and never shrinks; new entries
        // start at 0.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], columns(row[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // Pads to the column's width plus a gap of two. In a column 9 wide, "ab" gets 9 -
                // 2 + 2 = 9 blanks. The difference cannot go below zero, as the width is the
                // maximum over these same cells. Padding by a printf field width would count bytes
                // and misalign names with accents.
                line.append(widths[i] - columns(row[i]) + 2, ' ');
            }
        }
        // A row whose last cells are empty (a file certificate beside token ones) ends at
        // its text.
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

// Whatever is neither MY nor CA is described as trusted roots, so a name added to kStoreNames
// needs a branch of its own here.
const char* storeDescription(const std::string& store) {
    return store == "MY"   ? "personal certificates"
           : store == "CA" ? "intermediate certificates"
                           : "trusted roots";
}

void printStore(const std::string& store, const std::vector<StoredCertificate>& certificates) {
    std::printf("%s (%s)\n", store.c_str(), storeDescription(store));
    if (certificates.empty()) {
        std::printf("(no certificates)\n");
        return;
    }
    // The private key column belongs to MY; for CA and ROOT it is left out altogether.
    const bool withKeys = store == "MY";
    // The column appears only when a token is present, so a store of files lists as before.
    const bool withTokens =
        std::any_of(certificates.begin(), certificates.end(),
                    [](const StoredCertificate& cert) { return !cert.token.empty(); });
    // The optional headings below and the optional cells in the loop must be appended under the
    // same conditions and in the same order, private key before token. Otherwise cells land under
    // the wrong heading.
    std::vector<std::vector<std::string>> rows = {
        {"Issued to", "Issued by", "Expiration Date", "Serial No", "Thumbprint"}};
    if (withKeys) {
        rows[0].push_back("Private Key");
    }
    if (withTokens) {
        rows[0].push_back("Token");
    }
    for (const StoredCertificate& cert : certificates) {
        rows.push_back({cert.issuedTo, cert.issuedBy, formatDate(cert.notAfter),
                        formatSerialNumber(cert.serialNumber), cert.thumbprint});
        if (withKeys) {
            rows.back().push_back(cert.hasPrivateKey ? "yes" : "no");
        }
        if (withTokens) {
            rows.back().push_back(cert.token);
        }
    }
    printTable(rows);
}

int runList(const Arguments& arguments) {
    std::vector<std::string> stores(std::begin(kStoreNames), std::end(kStoreNames));
    if (const std::string* only = arguments.option(kStoreOption)) {
        // The upper-case form is what gets compared and opened, while the error message quotes the
        // name as it was typed.
        const std::string wanted = upperCase(*only);
        if (std::find(stores.begin(), stores.end(), wanted) == stores.end()) {
            return usageError("store list", "unknown store '" + *only + "' (MY, CA or ROOT)");
        }
        // Narrowing the list to one name lets the loop below serve both cases. An unknown name has
        // returned before a store is opened.
        stores = {wanted};
    }
    for (std::size_t i = 0; i < stores.size(); ++i) {
        const StorePtr store = openStore(stores[i].c_str());
        // The blank line goes between stores, so a listing of one store has none.
        if (i > 0) {
            std::printf("\n");
        }
        printStore(stores[i], listCertificates(store.get()));
    }
    return kExitOk;
}

// Reads certificate files and key files alike. Finding no certificate is not an error here,
// because a file named by --key may well hold just the key; callers that need one check for it.
CertificateFile readCertificates(const std::string& path) {
    const std::optional<SecretBytes> content = readFileBytes(path);
    if (!content) {
        throw StoreError("cannot read " + path);
    }
    return parseCertificateFile(*content);
}

// Moves the key out of `file`, so it can be taken once. The states without a usable key end in a
// StoreError, and `path` serves the wording of those messages.
EvpPkeyPtr takeKey(CertificateFile& file, const std::string& path) {
    switch (file.keyState) {
        case KeyState::None:
            throw StoreError(path + " holds no private key");
        case KeyState::Encrypted:
            throw StoreError("the private key in " + path +
                             " is encrypted; give it unencrypted, or import a PKCS#12 file "
                             "with import-p12");
        case KeyState::Unreadable:
            throw StoreError("cannot read the private key in " + path);
        case KeyState::Read:
            break;
    }
    return std::move(file.privateKey);
}

std::string describeLine(const StoredCertificate& cert) {
    return cert.issuedTo + " (issued by " + cert.issuedBy + ", expires " +
           formatDate(cert.notAfter) + ", thumbprint " + cert.thumbprint + ")";
}

// A certificate that was there already is reported as such and does not count as a failure, so
// running the same import or add command again still exits with kExitOk.
void reportAdded(const char* store, const AddResult& result) {
    if (result.added) {
        std::printf("Added to %s: %s\n", store, describeLine(result.certificate).c_str());
    } else {
        std::printf("%s holds it already: %s\n", store, describeLine(result.certificate).c_str());
    }
}

// The certificates that come with a user's own: into CA, roots too, which CA does not make
// trusted.
void addChain(const std::vector<X509Ptr>& chain) {
    // Returns before CA is opened, so importing a lone certificate does not touch that store.
    if (chain.empty()) {
        return;
    }
    const StorePtr ca = openStore("CA");
    for (const X509Ptr& cert : chain) {
        const AddResult result = addCertificate(ca.get(), cert.get());
        reportAdded("CA", result);
        // The reminder goes to standard error and appears whether the root was new to CA or held
        // already, since neither case makes it trusted.
        if (isSelfSigned(cert.get())) {
            note("note: " + result.certificate.issuedTo +
                 " is a root; CA does not make it trusted.  To trust it, add it with "
                 "'notar2 store add-root'.");
        }
    }
}

// Differs from reportAdded in the second case: with a key, "held already" still means something
// changed, because the existing certificate received the key.
void reportImported(const AddResult& result) {
    const char* what = result.added ? "Added to MY with its private key"
                                    : "MY holds it already, now with its private key";
    std::printf("%s: %s\n", what, describeLine(result.certificate).c_str());
}

// Reads the files, takes the key and finds its certificate before MY is opened, so a wrong file or
// a key that does not match leaves the stores as they were.
int runImport(const Arguments& arguments) {
    CertificateFile file = readCertificates(arguments.operand);
    if (file.certificates.empty()) {
        throw StoreError(arguments.operand + " holds no certificate");
    }
    EvpPkeyPtr key;
    // --key wins over a key inside FILE, which is then not looked at, even when it is encrypted or
    // unreadable.
    if (const std::string* keyPath = arguments.option(kKeyOption)) {
        CertificateFile keyFile = readCertificates(*keyPath);
        key = takeKey(keyFile, *keyPath);
    } else if (file.keyState != KeyState::None) {
        // Reached for an encrypted or unreadable key block too. takeKey throws for those, so such
        // a file is refused instead of being imported without its key.
        key = takeKey(file, arguments.operand);
    }
    // Without a key nothing tells the certificates apart, and the first one in the file counts as
    // the user's own.
    auto mine = file.certificates.begin();
    if (key) {
        mine = std::find_if(file.certificates.begin(), file.certificates.end(),
                            [&](const X509Ptr& cert) {
                                // Returns 1 when the public key in the certificate matches the
                                // private key. With Alice's key and a file holding an
                                // intermediate, Alice and a root in that order, `mine` ends at the
                                // second.
                                return X509_check_private_key(cert.get(), key.get()) == 1;
                            });
        if (mine == file.certificates.end()) {
            throw StoreError("the private key does not belong to the certificate of " +
                             arguments.operand);
        }
    }
    // The certificate must be moved out before the erase, which destroys the element and
    // invalidates `mine`. What remains in the vector is the chain that addChain puts into CA.
    X509Ptr cert = std::move(*mine);
    file.certificates.erase(mine);

    const StorePtr my = openStore("MY");
    if (key) {
        reportImported(addWithPrivateKey(my.get(), cert.get(), key.get()));
    } else {
        const AddResult result = addCertificate(my.get(), cert.get());
        reportAdded("MY", result);
        // Asks what the store reports and not whether a key was given: MY may hold this
        // certificate with its key from an earlier import, and then it can sign.
        if (!result.certificate.hasPrivateKey) {
            note("note: no private key given: the certificate cannot sign");
        }
    }
    // Comes last, so a failure while filling CA leaves the user's certificate in MY.
    addChain(file.certificates);
    return kExitOk;
}

// Cleared when it goes away.
struct Passphrase {
    // Filled by swapping, which moves the text in here, where the destructor clears it. A plain
    // copy would leave a second full string behind in the source.
    std::string text;

    Passphrase() = default;
    // Copying is disabled so that the text has one owner to clear it.
    Passphrase(const Passphrase&) = delete;
    Passphrase& operator=(const Passphrase&) = delete;
    // OPENSSL_cleanse is used because a compiler may drop a memset on memory that is about to be
    // released.
    ~Passphrase() { OPENSSL_cleanse(text.data(), text.size()); }
};

int runImportP12(const Arguments& arguments) {
    const std::string& path = arguments.operand;
    const std::optional<SecretBytes> content = readFileBytes(path);
    if (!content) {
        throw StoreError("cannot read " + path);
    }
    // The file's structure is parsed before the passphrase comes up, so nobody is asked for the
    // passphrase of a file that is not PKCS#12 at all.
    const Pkcs12Ptr p12 = parsePkcs12(*content);
    if (!p12) {
        throw StoreError(path + " is not a PKCS#12 file");
    }

    Passphrase passphrase;
    std::string error;
    // A passphrase file is used whenever it is given, without first trying whether the PKCS#12
    // file opens without one.
    if (const std::string* passphraseFile = arguments.option(kPassphraseFileOption)) {
        std::optional<std::string> read =
            readPassword({PasswordSource::File, *passphraseFile}, error);
        if (!read) {
            return usageError("store import-p12", error);
        }
        passphrase.text.swap(*read);
    } else if (!opensWithoutPassphrase(p12.get())) {
        // Reached when no passphrase file was given and the PKCS#12 file does not open without a
        // passphrase. When it does open, passphrase.text stays empty and goes to openPkcs12 like
        // that.
        std::optional<std::string> typed = promptWithoutEcho("Passphrase: ");
        // No terminal is answered as wrong usage, not as a failed import, because the remedy is
        // another option on the command line.
        if (!typed) {
            return usageError("store import-p12",
                              "no terminal to ask for the passphrase on; use --passphrase-file");
        }
        passphrase.text.swap(*typed);
    }

    Pkcs12Contents contents;
    // The two failures are kept apart: one message can state that the passphrase is wrong, the
    // other has to name several possible causes. Both leave by exception, so `contents` is used
    // after Opened alone.
    switch (openPkcs12(p12.get(), passphrase.text, contents)) {
        case Pkcs12Status::WrongPassphrase:
            throw StoreError("the passphrase of " + path + " is wrong");
        case Pkcs12Status::Unreadable:
            throw StoreError("cannot open " + path +
                             ": the passphrase is wrong, or the file is damaged or uses a "
                             "cipher that is not supported");
        case Pkcs12Status::Opened:
            break;
    }
    // Both parts are required here, whereas runImport also accepts a certificate without a key.
    if (!contents.certificate || !contents.privateKey) {
        throw StoreError(path + " holds no certificate with its private key");
    }
    const StorePtr my = openStore("MY");
    reportImported(
        addWithPrivateKey(my.get(), contents.certificate.get(), contents.privateKey.get()));
    addChain(contents.others);
    return kExitOk;
}

// Serves add-root and add-ca, which differ in the store's name alone. Which store suits a
// certificate is decided by the command the user picked. A private key in the file is left unused.
int addCertificatesTo(const char* storeName, const Arguments& arguments) {
    const CertificateFile file = readCertificates(arguments.operand);
    if (file.certificates.empty()) {
        throw StoreError(arguments.operand + " holds no certificate");
    }
    const StorePtr store = openStore(storeName);
    for (const X509Ptr& cert : file.certificates) {
        // Certificates are added and reported one at a time. If one fails, those before it stay in
        // the store and their lines have been printed.
        reportAdded(storeName, addCertificate(store.get(), cert.get()));
    }
    return kExitOk;
}

int runAddRoot(const Arguments& arguments) { return addCertificatesTo("ROOT", arguments); }

int runAddCa(const Arguments& arguments) { return addCertificatesTo("CA", arguments); }

int runAddCrl(const Arguments& arguments) {
    const std::optional<SecretBytes> content = readFileBytes(arguments.operand);
    if (!content) {
        throw StoreError("cannot read " + arguments.operand);
    }
    const X509CrlPtr crl = parseCrl(*content);
    if (!crl) {
        throw StoreError(arguments.operand + " holds no CRL");
    }
    // The text is made up once for both outcomes. The date comes from the CRL's own last-update
    // field, so it tells when the list was issued, not when it was added.
    const std::string what = "the CRL of " + displayName(X509_CRL_get_issuer(crl.get())) +
                             " issued " + formatDate(unixTime(X509_CRL_get0_lastUpdate(crl.get())));
    const StorePtr ca = openStore("CA");
    if (addCrl(ca.get(), crl.get())) {
        std::printf("Added to CA: %s\n", what.c_str());
    } else {
        // A CRL that is not newer is a normal outcome: the message goes to standard output and the
        // status is still kExitOk.
        std::printf("The store already holds this CRL or a newer one: %s\n", what.c_str());
    }
    return kExitOk;
}

// Turns a typed thumbprint into its 20 bytes, or nothing when it is malformed. Blanks and colons
// may stand anywhere, so "01 A2 ..." and "01:a2:..." give the same bytes as "01a2...".
std::optional<std::vector<unsigned char>> parseThumbprint(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ' && c != ':') {
            digits += c;
        }
    }
    // Checking each character first matters for the stoi below, which would throw on a pair like
    // "zz" and accept a sign as in "+1". The length of 40 makes the pairs come out even.
    if (digits.size() != 40 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Two digits make one byte: "a2" becomes 10 * 16 + 2 = 162.
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

int runRemove(const Arguments& arguments) {
    const auto thumbprint = parseThumbprint(arguments.operand);
    if (!thumbprint) {
        return usageError("store remove",
                          "'" + arguments.operand + "' is not a thumbprint (40 hex digits)");
    }
    // The loop does not stop at the first hit, because the same certificate can be in several
    // stores. The flag remembers whether there was a hit at all.
    bool removedAny = false;
    for (const char* name : kStoreNames) {
        const StorePtr store = openStore(name);
        if (const auto removed = removeCertificate(store.get(), *thumbprint)) {
            std::printf("Removed from %s%s: %s\n", name,
                        removed->hasPrivateKey ? " with its private key" : "",
                        describeLine(*removed).c_str());
            removedAny = true;
        }
    }
    if (!removedAny) {
        // Finding the certificate in none of the stores is a failure, so a script can notice a
        // mistyped thumbprint by the exit status.
        throw StoreError("no store holds a certificate with the thumbprint " + arguments.operand);
    }
    return kExitOk;
}

// Several flags can be set together, so the order of the tests decides which is shown, with the
// most pressing first. A token with both CERT_TOKEN_LOGIN_REQUIRED and CERT_TOKEN_PIN_FINAL_TRY
// reads "one try left", not "yes".
std::string pinState(uint32_t flags) {
    if ((flags & CERT_TOKEN_PIN_LOCKED) != 0) {
        return "locked";
    }
    if ((flags & CERT_TOKEN_PIN_FINAL_TRY) != 0) {
        return "one try left";
    }
    if ((flags & CERT_TOKEN_PROTECTED_AUTH_PATH) != 0) {
        return "on the reader";
    }
    return (flags & CERT_TOKEN_LOGIN_REQUIRED) != 0 ? "yes" : "no";
}

int runTokens(const Arguments&) {
    const std::string module = tokenModuleName();
    // Handled before the tokens are listed, so that tokens turned off on purpose read differently
    // from a module that shows none. Both cases exit with kExitOk.
    if (module == "none") {
        std::printf("Tokens are turned off (NOTAR2_PKCS11_MODULE=none)\n");
        return kExitOk;
    }
    const std::vector<CERT_TOKEN_INFO> tokens = listTokens();
    std::printf("Tokens through %s\n", module.c_str());
    if (tokens.empty()) {
        std::printf("(no tokens)\n");
        return kExitOk;
    }
    std::vector<std::vector<std::string>> rows = {
        {"Token", "Serial No", "Manufacturer", "Model", "Slot", "PIN", "Module"}};
    for (const CERT_TOKEN_INFO& token : tokens) {
        // The cells follow the order of the seven headings above; a change to one list needs the
        // same change in the other.
        rows.push_back({token.label, token.serialNumber, token.manufacturer, token.model,
                        token.slotDescription, pinState(token.flags), token.modulePath});
    }
    printTable(rows);
    return kExitOk;
}

int runMakeTestCa(const Arguments& arguments) {
    const std::string* given = arguments.option(kNameOption);
    const std::string name = given != nullptr ? *given : "Notar2";
    // "--name=" gives an empty name, not the default, and is refused here. The limit counts
    // characters rather than bytes: a six-letter name with one two-byte umlaut counts as 6.
    if (name.empty() || columns(name) > kMaxTestNameLength) {
        return usageError(
            "store make-test-ca",
            "the name must have 1 to " + std::to_string(kMaxTestNameLength) + " characters");
    }
    TestKeyType keyType = TestKeyType::Rsa;
    if (const std::string* type = arguments.option(kKeyTypeOption)) {
        const std::string wanted = upperCase(*type);
        if (wanted == "EC") {
            keyType = TestKeyType::EllipticCurve;
        } else if (wanted != "RSA") {
            return usageError("store make-test-ca", "unknown key type '" + *type + "' (rsa or ec)");
        }
    }
    // Comes after the option checks, so wrong usage is reported before certificates are made or a
    // store is changed.
    const TestCertificates made = makeTestCertificates(name, keyType);

    // The root goes in before the signer. If adding it fails, the exception leaves this function
    // with MY untouched.
    const StorePtr root = openStore("ROOT");
    const AddResult trusted = addCertificate(root.get(), made.root.get());
    const StorePtr my = openStore("MY");
    // Declared outside the try block because the reports after it need the signer's thumbprint.
    StoredCertificate signer;
    try {
        signer = addWithPrivateKey(my.get(), made.signer.get(), made.signerKey.get()).certificate;
    } catch (const StoreError&) {
        // A root without the certificate it was made for is of no use to anyone.
        if (trusted.added) {
            // Undone just for a root this run added; one that was in ROOT before stays.
            // Dereferencing the result relies on StoredCertificate::thumbprint being 40 hex
            // digits, which parseThumbprint accepts.
            removeCertificate(root.get(), *parseThumbprint(trusted.certificate.thumbprint));
        }
        // Passes the original error on, so runSubcommand reports why the signer could not be
        // added.
        throw;
    }
    // These reports go to standard error, which keeps standard output down to the thumbprint that
    // a script captures.
    note("added to ROOT: " + describeLine(trusted.certificate));
    note("added to MY with its private key: " + describeLine(signer));
    std::printf("%s\n", signer.thumbprint.c_str());
    // Standard output may be buffered while standard error is not. The flush puts the thumbprint
    // ahead of the hint when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "hint: to sign with it where nothing can ask, export NOTAR2_CERT=%s; "
                 "on a terminal it can be chosen when signing\n",
                 signer.thumbprint.c_str());
    return kExitOk;
}

// The table is built at the first call and lives until the program ends, so references to its
// entries stay valid. A null operand means the subcommand takes none.
const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> kSubcommands = {
        {"list",
         kListUsage,
         {{"store", required_argument, nullptr, kStoreOption}},
         nullptr,
         runList},
        {"import",
         kImportUsage,
         {{"key", required_argument, nullptr, kKeyOption}},
         "FILE",
         runImport},
        {"import-p12",
         kImportP12Usage,
         {{"passphrase-file", required_argument, nullptr, kPassphraseFileOption}},
         "FILE",
         runImportP12},
        {"add-root", kAddRootUsage, {}, "FILE", runAddRoot},
        {"add-ca", kAddCaUsage, {}, "FILE", runAddCa},
        {"add-crl", kAddCrlUsage, {}, "FILE", runAddCrl},
        {"remove", kRemoveUsage, {}, "THUMBPRINT", runRemove},
        {"tokens", kTokensUsage, {}, nullptr, runTokens},
        {"make-test-ca",
         kMakeTestCaUsage,
         {{"name", required_argument, nullptr, kNameOption},
          {"key-type", required_argument, nullptr, kKeyTypeOption}},
         nullptr,
         runMakeTestCa},
    };
    return kSubcommands;
}

// argv[0] is the subcommand's name.
int runSubcommand(const Subcommand& command, int argc, char** argv) {
    const std::string context = std::string("store ") + command.name;
    // A copy, because the entries below are appended for this call and the table itself is
    // constant.
    std::vector<option> options = command.options;
    options.push_back({"help", no_argument, nullptr, 'h'});
    // getopt_long finds the end of the list by this all-zero entry and would read past the vector
    // without it. It must stay last.
    options.push_back({nullptr, 0, nullptr, 0});
    Arguments arguments;
    // getopt keeps its position in a global, so scanning is set to start right after the
    // subcommand's name. With opterr at 0 it prints no messages of its own; usageError words them
    // instead.
    optind = 1;
    opterr = 0;
    // The leading colon in ":h" makes a missing argument come back as ':' and not as '?', which
    // gives the two mistakes separate messages.
    for (int c; (c = getopt_long(argc, argv, ":h", options.data(), nullptr)) != -1;) {
        switch (c) {
            case 'h':
                // Answered as soon as it is met, before the operands are counted, so "import
                // --help" needs no FILE.
                std::fputs(command.usage, stdout);
                return kExitOk;
            case ':':
                // optind has already moved past the option at fault. For "import --key" it is 2,
                // and argv[1] is "--key".
                return usageError(context.c_str(), std::string("option '") + argv[optind - 1] +
                                                       "' needs an argument");
            case '?':
                return usageError(context.c_str(),
                                  std::string("unknown option '") + argv[optind - 1] + "'");
            default:
                // The remaining values of c are the Option ids from the table, and optarg is set
                // because those entries are declared with required_argument.
                arguments.options[c] = optarg;
        }
    }
    // What is left from optind on are the operands. GNU getopt_long moves them behind the options
    // while scanning, so "import FILE --key=KEYFILE" works as well.
    const int operands = argc - optind;
    if (command.operand != nullptr && operands == 0) {
        return usageError(context.c_str(), std::string("missing ") + command.operand);
    }
    if (operands > (command.operand != nullptr ? 1 : 0)) {
        // Points at the first argument too many. For "import a b" optind is 1, one operand is
        // allowed, and argv[2], "b", is named; for "list x" it is argv[1], "x".
        const int extra = optind + (command.operand != nullptr ? 1 : 0);
        return usageError(context.c_str(),
                          std::string("unexpected argument '") + argv[extra] + "'");
    }
    if (command.operand != nullptr) {
        arguments.operand = argv[optind];
    }
    // Starts as failure, so the catch block below has nothing to do but report the error.
    int status = kExitFailure;
    try {
        status = command.run(arguments);
    } catch (const std::exception& error) {
        note(error.what());
    }
    // What was listed or reported must have arrived.
    if (std::fflush(stdout) != 0 && status == kExitOk) {
        // Output is buffered, so a full disk or similar may show up no earlier than at this flush.
        // A status that already tells of another failure is kept as it is.
        note("cannot write to standard output");
        status = kExitFailure;
    }
    return status;
}

}  // namespace

// Picks the subcommand by argv[1] and leaves its options to runSubcommand. General help is
// recognised in that first place alone; a --help further on belongs to the subcommand.
int runStore(int argc, char** argv) {
    if (argc < 2) {
        return usageError("store", "missing command");
    }
    const std::string name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    for (const Subcommand& command : subcommands()) {
        if (name == command.name) {
            // Shifts the arguments by one, so that the subcommand's name takes the place of the
            // program name, which getopt_long skips. With argv[1] "list" and argv[2] "--store=MY",
            // the callee sees them as argv[0] and argv[1].
            return runSubcommand(command, argc - 1, argv + 1);
        }
    }
    // An empty name is fine here: name[0] is then the terminating null character, and the name is
    // reported as an unknown command.
    if (name[0] == '-') {
        return usageError("store", "unknown option '" + name + "'");
    }
    return usageError("store", "unknown command '" + name + "'");
}

}  // namespace notar2::cli
