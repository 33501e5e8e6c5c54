/*
 * Obtains a time-stamp token for some data in one exchange and accepts it only after it has been
 * matched against the request. requestTimestamp hashes the data, draws a nonce, encodes both into
 * a query, posts it and collects the answer in memory. The same imprint and nonce then go to
 * tokenOfAnswer, which compares them with what the parsed token states before it judges the signer
 * and the signature. Failures leave as an outcome with a code, a message and an empty token.
 */
#include "xades/TimestampClient.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdlib>

#include "codes/ResultCodes.h"
#include "net/HttpClient.h"
#include "xades/OpenSslHandles.h"
#include "xades/TimestampAuthorityTrust.h"
#include "xades/TimestampToken.h"

namespace notar2 {
namespace {

constexpr long kLongestTimeout = 600;

// Empties OpenSSL's per-thread error queue, so errors left by a refused answer cannot turn up in
// the text of a later, unrelated failure.
TimestampOutcome failure(int32_t code, std::string message) {
    ERR_clear_error();
    return {code, std::move(message), {}};
}

long timeoutSeconds() {
    const char* text = std::getenv("NOTAR2_TSA_TIMEOUT");
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // The whole text must be a positive number: "30" gives 30, "900" is cut to 600, and "30s",
    // "-5" or "0" give 0, the same as an unset variable. A value too large for long is clamped by
    // strtol and so ends at 600 too.
    return *end == '\0' && seconds > 0 ? std::min(seconds, kLongestTimeout) : 0;
}

// A positive 64-bit nonce, so that an answer made for another request is recognised.
Asn1IntegerPtr newNonce() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return nullptr;
    }
    // With the top bit clear, DER needs no padding byte in front of the number. Together with the
    // next step the first byte lies between 0x01 and 0x7f; 0x80, for instance, becomes 0x01.
    bytes[0] &= 0x7f;
    bytes[0] |= 0x01;  // no leading zero byte: the nonce keeps its full length
    BignumPtr number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return Asn1IntegerPtr(number ? BN_to_ASN1_INTEGER(number.get(), nullptr) : nullptr);
}

// The DER of a request for `imprint` (SHA-256), or nothing.
Bytes encodeRequest(const Bytes& imprint, const ASN1_INTEGER* nonce) {
    // The OpenSSL setters for the algorithm, the imprint and the nonce store copies, so these
    // handles still own their objects and free them on each way out. The chain of tests stops at
    // the first step that fails.
    TsReqPtr request(TS_REQ_new());
    TsMsgImprintPtr messageImprint(TS_MSG_IMPRINT_new());
    X509AlgorPtr algorithm(X509_ALGOR_new());
    if (!request || !messageImprint || !algorithm ||
        X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) != 1 ||
        TS_MSG_IMPRINT_set_algo(messageImprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(messageImprint.get(), const_cast<unsigned char*>(imprint.data()),
                               static_cast<int>(imprint.size())) != 1 ||
        TS_REQ_set_version(request.get(), 1) != 1 ||
        TS_REQ_set_msg_imprint(request.get(), messageImprint.get()) != 1 ||
        TS_REQ_set_nonce(request.get(), nonce) != 1 || TS_REQ_set_cert_req(request.get(), 1) != 1) {
        return {};
    }
    // Given a null pointer, i2d allocates the buffer itself, which is why it is copied and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_TS_REQ(request.get(), &der);
    if (length <= 0) {
        return {};
    }
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// The token of a granted answer whose imprint and nonce are the request's, or the failure.
TimestampOutcome tokenOfAnswer(const Bytes& answer, const Bytes& imprint,
                               const ASN1_INTEGER* nonce) {
    const unsigned char* at = answer.data();
    const TsRespPtr response(d2i_TS_RESP(nullptr, &at, static_cast<long>(answer.size())));
    // d2i moves `at` past what it has parsed, so a pointer short of the end means trailing bytes,
    // and the answer is refused.
    if (!response || at != answer.data() + answer.size()) {
        return failure(kTsaAnswerInvalid, "The answer is no time-stamp response.");
    }
    const long status =
        ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    if (status != TS_STATUS_GRANTED && status != TS_STATUS_GRANTED_WITH_MODS) {
        return failure(kTsaAnswerInvalid,
                       "The time-stamping authority refused the request (status " +
                           std::to_string(status) + ").");
    }
    // The token still belongs to `response`; it must not be freed here or used after the response
    // is gone.
    PKCS7* token = TS_RESP_get_token(response.get());
    if (token == nullptr) {
        return failure(kTsaAnswerInvalid, "The answer holds no token.");
    }
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(token, &der);
    if (length <= 0) {
        return failure(kTsaAnswerInvalid, "The token cannot be encoded.");
    }
    TimestampOutcome outcome{kSuccess, {}, Bytes(der, der + length)};
    OPENSSL_free(der);
    // The checks below read the very bytes that will be returned, not the PKCS7 object inside the
    // response.
    const auto parsed = TimestampToken::fromDer(outcome.token);
    if (!parsed) {
        return failure(kTsaAnswerInvalid, "The token holds no time-stamp.");
    }
    // Digests are compared by pointer, so an algorithm unknown to OpenSSL (null) fails here as
    // well.
    if (parsed->imprintDigest() != EVP_sha256() || parsed->imprint() != imprint) {
        return failure(kTsaAnswerInvalid, "The token stamps something else than the request.");
    }
    const ASN1_INTEGER* answered = parsed->nonce();
    // A token without a nonce is refused, because the request always carries one.
    if (answered == nullptr || ASN1_INTEGER_cmp(answered, nonce) != 0) {
        return failure(kTsaAnswerInvalid, "The token answers another request (nonce).");
    }
    X509* signer = parsed->signer();
    if (signer == nullptr) {
        return failure(kTsaAnswerInvalid, "The token does not carry the authority's certificate.");
    }
    // The usage is judged before the signature: OpenSSL's signature check refuses a
    // certificate without it, which is a matter of trust, not of a broken answer.
    std::string problem = timestampAuthorityProblem(signer, nullptr);
    // An authority problem skips the signature check and ends as kTsaUntrusted. A signature
    // failure writes its reason into the same string but returns at once as kTsaAnswerInvalid, so
    // the two codes never mix.
    if (problem.empty() && !parsed->signatureValid(problem)) {
        return failure(kTsaAnswerInvalid, "The token's signature is not valid: " + problem);
    }
    if (!problem.empty()) {
        return failure(kTsaUntrusted, problem);
    }
    return outcome;
}

}  // namespace

TimestampOutcome requestTimestamp(const std::string& url, const Bytes& data) {
    const Bytes imprint = digestOf(EVP_sha256(), data);
    const Asn1IntegerPtr nonce = newNonce();
    // A missing nonce and a failed encoding both become an empty request, which the next test
    // reports as one failure.
    const Bytes request = nonce ? encodeRequest(imprint, nonce.get()) : Bytes{};
    if (request.empty()) {
        return failure(kTsaAnswerInvalid, "The time-stamp request could not be made.");
    }

    Bytes answer;
    bool tooLong = false;
    FetchPolicy policy;
    policy.protocols = "http,https";
    policy.timeoutSeconds = timeoutSeconds();
    const FetchStatus status = postToUrl(
        url, "application/timestamp-query", request,
        [&](const unsigned char* bytes, std::size_t length) {
            // Tested before the bytes are appended, so the buffer never grows past 262144 bytes.
            // With 262000 collected, a block of 144 still fits and one of 145 ends the transfer.
            if (answer.size() + length > kMaxTimestampAnswer) {
                tooLong = true;
                return false;
            }
            answer.insert(answer.end(), bytes, bytes + length);
            return true;
        },
        policy);
    // Looked at before the status, so that an oversized answer is reported as invalid and not as
    // an unreachable authority.
    if (tooLong) {
        return failure(kTsaAnswerInvalid, "The answer of the time-stamping authority is too long.");
    }
    if (status != FetchStatus::Complete) {
        return failure(kTsaUnreachable, "No answer came from " + url + ".");
    }
    return tokenOfAnswer(answer, imprint, nonce.get());
}

}  // namespace notar2
