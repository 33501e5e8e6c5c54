// In-process timings of the engine's parts, on inputs made here: start-up and termination of
// the XML libraries, parsing a document of many small elements, canonicalising and digesting
// it as an enveloped reference is (the library's canonicaliser and the engine's), the Base64 text
// of a carried file (our encoder beside the library's, whose text layout ours reproduces), reading
// a carried file with its digest and Base64 text in one pass, serialising a parsed document, and
// decoding a carried text for verification (the streamed decoder beside the library's).
//   build-perf/bin/notar2_bench_engine_parts [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xsec/canon/XSECC14n20010315.hpp>
#include <xsec/enc/XSCrypt/XSCryptCryptoBase64.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "c14n/Canonicaliser.h"
#include "dsig/StreamedBase64.h"
#include "paths/Base64Encoder.h"
#include "paths/CarriedFile.h"
#include "runtime/XmlRuntime.h"
#include "xml/DocumentParser.h"
#include "xml/DocumentWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 21500;  // about 2 MB
constexpr std::size_t kCarriedSize = 16 << 20;

// Inputs in a temporary folder, removed at exit.
class Inputs {
  public:
    Inputs() : folder_(fs::temp_directory_path() / ("notar2-parts-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
        std::ofstream document(this->document());
        document
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records xmlns:x=\"urn:example:x\">\n";
        for (int i = 0; i < kRecords; ++i) {
            document << "  <record n=\"" << i << "\" x:kind=\"" << i % 3 << "\"><name>Name " << i
                     << "</name><value>" << i * 7919 % 10007 << "</value></record>\n";
        }
        document << "</records>\n";
        std::string bytes(kCarriedSize, '\0');
        unsigned state = 1;
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        std::ofstream(carried(), std::ios::binary) << bytes;
    }
    ~Inputs() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string document() const { return (folder_ / "records.xml").string(); }
    std::string carried() const { return (folder_ / "carried.bin").string(); }
    std::uintmax_t documentSize() const { return fs::file_size(document()); }

  private:
    fs::path folder_;
};

const Inputs& inputs() {
    static const Inputs made;
    return made;
}

// The XML libraries, started for the benchmarks that need them.
struct Libraries {
    Libraries() { notar2::startXmlLibraries(); }
    ~Libraries() { notar2::stopXmlLibraries(); }
};

void StartUpAndTermination(benchmark::State& state) {
    for (auto _ : state) {
        notar2::startXmlLibraries();
        notar2::stopXmlLibraries();
    }
}
BENCHMARK(StartUpAndTermination)->Unit(benchmark::kMillisecond);

void ParseDocument(benchmark::State& state) {
    const Libraries libraries;
    const std::string file = inputs().document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(notar2::parseDocument(file.c_str()).document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(ParseDocument)->Unit(benchmark::kMillisecond);

// The same parse with the library's own memory: each of the DOM's half-megabyte blocks is a
// mapping of its own, first touched a small page at a time.
void ParseDocumentLibraryMemory(benchmark::State& state) {
    const Libraries libraries;
    const std::string file = inputs().document();
    xercesc::SecurityManager limits;
    limits.setEntityExpansionLimit(10000);
    xercesc::XercesDOMParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
    parser.setDoNamespaces(true);
    parser.setCreateEntityReferenceNodes(true);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setSecurityManager(&limits);
    for (auto _ : state) {
        benchmark::DoNotOptimize(notar2::parseDocument(parser, file.c_str()).document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(ParseDocumentLibraryMemory)->Unit(benchmark::kMillisecond);

void CanonicaliseAndDigest(benchmark::State& state) {
    const Libraries libraries;
    xercesc::DOMDocument* document = notar2::parseDocument(inputs().document().c_str()).document;
    std::vector<unsigned char> buffer(64 * 1024);
    for (auto _ : state) {
        XSECC14n20010315 canon(document);
        canon.setCommentsProcessing(false);
        canon.setExclusive();
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
        EVP_DigestInit_ex(digest.get(), EVP_sha1(), nullptr);
        for (XMLSize_t n; (n = canon.outputBuffer(buffer.data(), buffer.size())) > 0;) {
            EVP_DigestUpdate(digest.get(), buffer.data(), n);
        }
        unsigned char value[EVP_MAX_MD_SIZE];
        EVP_DigestFinal_ex(digest.get(), value, nullptr);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(CanonicaliseAndDigest)->Unit(benchmark::kMillisecond);

// The same with the engine's own canonicaliser (c14n/Canonicaliser).
void CanonicaliseAndDigestOurs(benchmark::State& state) {
    const Libraries libraries;
    xercesc::DOMDocument* document = notar2::parseDocument(inputs().document().c_str()).document;
    std::vector<unsigned char> buffer(64 * 1024);
    notar2::c14n::Options options;
    options.method = notar2::c14n::Method::Exclusive;
    for (auto _ : state) {
        notar2::c14n::Canonicaliser canon(document, options);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
        EVP_DigestInit_ex(digest.get(), EVP_sha1(), nullptr);
        for (std::size_t n; (n = canon.read(buffer.data(), buffer.size())) > 0;) {
            EVP_DigestUpdate(digest.get(), buffer.data(), n);
        }
        unsigned char value[EVP_MAX_MD_SIZE];
        EVP_DigestFinal_ex(digest.get(), value, nullptr);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(CanonicaliseAndDigestOurs)->Unit(benchmark::kMillisecond);

void SerialiseDocument(benchmark::State& state) {
    const Libraries libraries;
    xercesc::DOMDocument* document = notar2::parseDocument(inputs().document().c_str()).document;
    for (auto _ : state) {
        benchmark::DoNotOptimize(notar2::serializeDocument(document));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(SerialiseDocument)->Unit(benchmark::kMillisecond);

// Straight into a block sized for the text, as signing hands it to the caller.
void SerialiseDocumentToBlock(benchmark::State& state) {
    const Libraries libraries;
    xercesc::DOMDocument* document = notar2::parseDocument(inputs().document().c_str()).document;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            notar2::writeDocumentText(document, inputs().documentSize() + 16384).block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs().documentSize()));
}
BENCHMARK(SerialiseDocumentToBlock)->Unit(benchmark::kMillisecond);

std::string carriedBytes(std::size_t size) {
    std::ifstream file(inputs().carried(), std::ios::binary);
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

void Base64Ours(benchmark::State& state) {
    const std::string bytes = carriedBytes(kCarriedSize);
    std::string text(notar2::Base64Encoder::maxEncodedSize(bytes.size()), '\0');
    for (auto _ : state) {
        notar2::Base64Encoder encoder;
        std::size_t length = encoder.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            bytes.size(), text.data());
        length += encoder.finish(text.data() + length);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Base64Ours)->Unit(benchmark::kMillisecond);

// The library's encoder slows down with the size it is given: 1 MB pieces, as the engine fed it.
void Base64Library(benchmark::State& state) {
    const Libraries libraries;
    const std::string bytes = carriedBytes(1024000);
    std::vector<unsigned char> text(2 * bytes.size() + 16);
    for (auto _ : state) {
        XSCryptCryptoBase64 encoder;
        encoder.encodeInit();
        unsigned int length = encoder.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<unsigned int>(bytes.size()), text.data(),
                                             static_cast<unsigned int>(text.size()));
        length += encoder.encodeFinish(text.data() + length,
                                       static_cast<unsigned int>(text.size() - length));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(Base64Library)->Unit(benchmark::kMillisecond);

// One pass over a carried file: its bytes to the digest and to the Base64 text, as signing
// reads it.
void CarriedFileDigestAndBase64(benchmark::State& state) {
    const std::string file = inputs().carried();
    std::vector<unsigned char> piece(1024);
    for (auto _ : state) {
        notar2::CarriedFile carried(file);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(),
                                                                       EVP_MD_CTX_free);
        EVP_DigestInit_ex(digest.get(), EVP_sha1(), nullptr);
        for (std::size_t n; (n = carried.read(piece.data(), piece.size())) > 0;) {
            EVP_DigestUpdate(digest.get(), piece.data(), n);
        }
        benchmark::DoNotOptimize(carried.base64().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCarriedSize));
}
BENCHMARK(CarriedFileDigestAndBase64)->Unit(benchmark::kMillisecond);

// The Base64 text of the carried file as the parser hands it over (UTF-16, with line feeds).
std::u16string carriedText() {
    const std::string bytes = carriedBytes(kCarriedSize);
    std::string text(notar2::Base64Encoder::maxEncodedSize(bytes.size()), '\0');
    notar2::Base64Encoder encoder;
    std::size_t length = encoder.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), text.data());
    length += encoder.finish(text.data() + length);
    return std::u16string(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// Verification decodes the text as it streams past, in the parser's pieces, into a digest.
void Base64DecodeStreamed(benchmark::State& state) {
    const std::u16string text = carriedText();
    for (auto _ : state) {
        std::size_t decoded = 0;
        notar2::StreamedBase64 decoder(
            [&decoded](const unsigned char*, std::size_t count) { decoded += count; });
        const auto* units = reinterpret_cast<const XMLCh*>(text.data());
        for (std::size_t at = 0; at < text.size(); at += 16384) {
            decoder.put(units + at, std::min<std::size_t>(16384, text.size() - at));
        }
        decoder.finish();
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Base64DecodeStreamed)->Unit(benchmark::kMillisecond);

// The library's decoder over the same text in UTF-8, in the 1024-byte pieces its transform reads.
void Base64DecodeLibrary(benchmark::State& state) {
    const Libraries libraries;
    const std::u16string units = carriedText();
    const std::string text(units.begin(), units.end());
    std::vector<unsigned char> out(2048);
    for (auto _ : state) {
        XSCryptCryptoBase64 decoder;
        decoder.decodeInit();
        std::size_t decoded = 0;
        for (std::size_t at = 0; at < text.size(); at += 1024) {
            decoded += decoder.decode(
                reinterpret_cast<const unsigned char*>(text.data()) + at,
                static_cast<unsigned int>(std::min<std::size_t>(1024, text.size() - at)),
                out.data(), static_cast<unsigned int>(out.size()));
        }
        decoded += decoder.decodeFinish(out.data(), static_cast<unsigned int>(out.size()));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(Base64DecodeLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
