// A time-stamping authority on 127.0.0.1 for the tests: it answers RFC 3161 requests with
// tokens signed by a test certificate, or misbehaves on purpose.  It serves from its own
// threads between construction and destruction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TestPki.h"

namespace notar2::test {

class TimestampAuthority {
  public:
    enum class Behaviour {
        Normal,     // a granted TimeStampResp for the request
        Rejection,  // a TimeStampResp with status rejection and failure info badRequest
        // A granted, correctly signed token whose message imprint is not the request's
        // (same digest algorithm, every byte of the hash inverted).
        WrongImprint,
        // A granted, correctly signed token whose nonce is the request's plus one (1 when the
        // request had none).
        WrongNonce,
        Garbage,    // 200, application/timestamp-reply, with bytes that are not DER
        Stall,      // no answer at all until the authority is destroyed
        HttpError,  // 500 with a small HTML page
    };

    // The policy every token names.
    static constexpr const char* kPolicy = "1.2.3.4.1";

    // Signs with `signer`, which needs its private key and a critical extendedKeyUsage of
    // timeStamping only; `chain` (without the signer) goes into tokens beside the signer
    // when a request asks for certificates.  Listens on 127.0.0.1 on a free port.  Throws
    // std::invalid_argument for an unusable signer and std::runtime_error when it cannot
    // listen.
    explicit TimestampAuthority(TestCertificate signer, std::vector<TestCertificate> chain = {});
    // Stops and joins, promptly even while a Stall answer is waiting.
    ~TimestampAuthority();
    TimestampAuthority(const TimestampAuthority&) = delete;
    TimestampAuthority& operator=(const TimestampAuthority&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/tsa", where requests are POSTed as
    // application/timestamp-query.  Other content types are answered 415, other paths 404.
    std::string url() const;

    // Applies to the requests that arrive from now on.
    void setBehaviour(Behaviour behaviour);
    Behaviour behaviour() const;

    // Time-stamp requests seen (POSTs to the URL), whatever was answered.
    int requestCount() const;
    // The body of the last of them as it arrived, normally a DER TimeStampReq; empty before
    // the first.
    std::vector<unsigned char> lastRequest() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace notar2::test
