// The loopback time-stamping authority as a program, for tests written in other languages:
//
//     notar2_test_tsa_server SIGNER.pem [CHAIN.pem]
//
// SIGNER.pem holds the TSA certificate followed by its private key, CHAIN.pem the
// certificates that go into tokens beside it.  Prints the authority's URL on a line of its
// own, then serves until its standard input ends.
#include <openssl/pem.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "TimestampAuthority.h"

namespace {

using notar2::test::TestCertificate;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::vector<TestCertificate> readPem(const char* path, bool withKey) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    std::vector<TestCertificate> certificates;
    while (X509* x509 = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(std::shared_ptr<X509>(x509, X509_free), nullptr);
    }
    if (withKey) {
        std::rewind(file.get());
        EVP_PKEY* key = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
        if (key == nullptr || certificates.empty()) {
            throw std::runtime_error(std::string("no certificate and key in ") + path);
        }
        certificates.front() =
            TestCertificate(std::shared_ptr<X509>(X509_dup(certificates.front().x509()), X509_free),
                            std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
    }
    return certificates;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: notar2_test_tsa_server SIGNER.pem [CHAIN.pem]\n";
        return 2;
    }
    try {
        const std::vector<TestCertificate> signer = readPem(argv[1], true);
        const std::vector<TestCertificate> chain =
            argc == 3 ? readPem(argv[2], false) : std::vector<TestCertificate>();
        const notar2::test::TimestampAuthority authority(signer.front(), chain);
        std::cout << authority.url() << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
    } catch (const std::exception& error) {
        std::cerr << "notar2_test_tsa_server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
