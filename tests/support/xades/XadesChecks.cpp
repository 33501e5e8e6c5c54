/*
 * Sets up a time-stamping authority under a test hierarchy and checks signed documents with
 * external programs. Both checks write the certificates as PEM files beside the document, run the
 * tool on them and return its ProgramRun; timestampVerified then judges the result of the
 * time-stamp check.
 */
#include "XadesChecks.h"

#include <fstream>

namespace notar2::test {
namespace {

namespace fs = std::filesystem;

CertificateSpec timestampingSpec() {
    CertificateSpec spec = named("Notar2 Test TSA");
    spec.extendedKeyUsages = {"timeStamping"};
    spec.criticalExtendedKeyUsage = true;
    return spec;
}

// The temporary stream is closed at the end of the statement, so the text is on disk before a tool
// is started to read it.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

// The certificate is declared before authority and so is ready when authority copies it.
HierarchyTimestamping::HierarchyTimestamping(const TestHierarchy& hierarchy)
    : certificate(hierarchy.issue(timestampingSpec())),
      authority(certificate, {hierarchy.intermediate}) {}

ProgramRun xmlsecVerifyXades(const fs::path& file, const TestHierarchy& hierarchy,
                             const std::vector<std::string>& idElements) {
    // For dir/a.xml this is dir/xades-root.pem, so documents in one directory share these files
    // and each call rewrites them.
    const fs::path root = fs::path(file).replace_filename("xades-root.pem");
    const fs::path intermediate = fs::path(file).replace_filename("xades-intermediate.pem");
    writeText(root, hierarchy.root.pem());
    writeText(intermediate, hierarchy.intermediate.pem());
    std::vector<std::string> options = {"--id-attr:Id",
                                        std::string(kXadesNamespace) + ":SignedProperties"};
    for (const std::string& element : idElements) {
        options.insert(options.end(), {"--id-attr:Id", element});
    }
    options.insert(options.end(),
                   {"--trusted-pem", root.string(), "--untrusted-pem", intermediate.string()});
    return xmlsecVerify(file, options);
}

ProgramRun opensslVerifyTimestamp(const fs::path& file, const TestHierarchy& hierarchy,
                                  const TestCertificate& timestamping) {
    // For dir/a.xml the script is given dir/a.token.der and dir/a.stamped.bin as its outputs.
    const fs::path token = fs::path(file).replace_extension(".token.der");
    const fs::path stamped = fs::path(file).replace_extension(".stamped.bin");
    const fs::path root = fs::path(file).replace_filename("tsa-root.pem");
    const fs::path untrusted = fs::path(file).replace_filename("tsa-untrusted.pem");
    const ProgramRun extracted = runProgram({"/usr/bin/python3", NOTAR2_SIGNATURE_TIMESTAMP_SCRIPT,
                                             file.string(), token.string(), stamped.string()});
    // The caller gets the script's own output, and the nonzero exit code makes timestampVerified
    // false.
    if (extracted.exitCode != 0) {
        return extracted;
    }
    writeText(root, hierarchy.root.pem());
    // PEM blocks can simply be joined; openssl reads both certificates from the one file.
    writeText(untrusted, timestamping.pem() + hierarchy.intermediate.pem());
    return runProgram({"openssl", "ts", "-verify", "-token_in", "-in", token.string(), "-data",
                       stamped.string(), "-CAfile", root.string(), "-untrusted",
                       untrusted.string()});
}

bool timestampVerified(const ProgramRun& run) {
    return run.exitCode == 0 && run.output.find("Verification: OK") != std::string::npos;
}

}  // namespace notar2::test
