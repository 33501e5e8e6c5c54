/*
 * Answers time-stamp queries POSTed over HTTP with signed replies or with a chosen failure. Impl's
 * constructor tests the signer by building a throwaway OpenSSL context, registers the route and
 * only then starts the listener. For a request, answer records the body and copies the current
 * behaviour under mutex_, then either replies at once or unlocks and calls timestampResponse. That
 * builds a fresh context, passes the body through requestToAnswer and lets OpenSSL call serialFor
 * for the serial number or the refusal. The public class only forwards to Impl.
 */
#include "TimestampAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "LoopbackListener.h"
#include "OpenSslPtr.h"

namespace notar2::test {
namespace {

using BignumPtr = OpenSslPtr<BIGNUM, BN_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using IntegerPtr = OpenSslPtr<ASN1_INTEGER, ASN1_INTEGER_free>;
using ObjectPtr = OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free>;
using RequestPtr = OpenSslPtr<TS_REQ, TS_REQ_free>;
using ResponseContextPtr = OpenSslPtr<TS_RESP_CTX, TS_RESP_CTX_free>;
using ResponsePtr = OpenSslPtr<TS_RESP, TS_RESP_free>;

// Drops one reference per certificate and then the stack itself, so whoever fills such a stack
// must give it a reference of its own for each entry.
void freeCertificates(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }
using CertificatesPtr = OpenSslPtr<STACK_OF(X509), freeCertificates>;

constexpr char kHost[] = "127.0.0.1";
constexpr char kPath[] = "/tsa";
constexpr char kQueryType[] = "application/timestamp-query";
constexpr char kReplyType[] = "application/timestamp-reply";
// A DER TimeStampResp begins with the SEQUENCE tag 0x30; this text begins with 't', 0x74, so a
// decoder fails on the first byte.
constexpr char kGarbage[] = "this is not a time-stamp reply\n";

using Behaviour = TimestampAuthority::Behaviour;

// What OpenSSL queued, for an exception's text; the queue is left empty for the next caller
// on this thread.
std::string openSslErrors() {
    std::string text;
    // ERR_get_error removes the oldest entry and returns 0 once the queue is empty. Two queued
    // errors a and b give ": a; b", ready to follow a function name; an empty queue gives an empty
    // string.
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        text += std::string(text.empty() ? ": " : "; ") + line;
    }
    return text;
}

// The media type without parameters, in lower case: "Application/Timestamp-Query; x=1" is
// "application/timestamp-query".
std::string mediaType(const std::string& header) {
    std::string type = header.substr(0, header.find(';'));
    // White space goes everywhere, not just at the ends, so "application/timestamp-query ; x=1"
    // still compares equal. The lambdas take unsigned char because isspace and tolower are
    // undefined for negative char values.
    type.erase(std::remove_if(type.begin(), type.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               type.end());
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

std::string toDer(TS_REQ* request) {
    // A null pointer makes i2d_TS_REQ allocate the buffer itself, which is why it is released with
    // OPENSSL_free after the copy.
    unsigned char* der = nullptr;
    const int length = i2d_TS_REQ(request, &der);
    if (length <= 0) {
        throw std::runtime_error("i2d_TS_REQ" + openSslErrors());
    }
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// The request as the authority will read it: unchanged, or with the imprint or nonce bent
// so that a correctly signed token answers something the client did not ask.  A request
// that does not parse is passed on unchanged and rejected as badDataFormat.
std::string requestToAnswer(const std::string& body, Behaviour behaviour) {
    if (behaviour != Behaviour::WrongImprint && behaviour != Behaviour::WrongNonce) {
        return body;
    }
    // d2i_TS_REQ advances the pointer it is given, so it gets this local one.
    const auto* in = reinterpret_cast<const unsigned char*>(body.data());
    RequestPtr request(d2i_TS_REQ(nullptr, &in, static_cast<long>(body.size())));
    if (!request) {
        ERR_clear_error();
        return body;
    }
    if (behaviour == Behaviour::WrongImprint) {
        // The hash still belongs to the request, so setting it in place is enough to change what
        // toDer encodes.
        ASN1_OCTET_STRING* hash = TS_MSG_IMPRINT_get_msg(TS_REQ_get_msg_imprint(request.get()));
        std::string inverted(reinterpret_cast<const char*>(ASN1_STRING_get0_data(hash)),
                             static_cast<std::size_t>(ASN1_STRING_length(hash)));
        // Inverting turns 0x00 into 0xff and 0x3c into 0xc3. No byte can stay the same and the
        // length is kept, so the imprint still fits its digest algorithm and OpenSSL goes on to
        // sign it.
        for (char& byte : inverted) {
            byte = static_cast<char>(~byte);
        }
        if (ASN1_OCTET_STRING_set(hash, reinterpret_cast<const unsigned char*>(inverted.data()),
                                  static_cast<int>(inverted.size())) != 1) {
            throw std::runtime_error("ASN1_OCTET_STRING_set" + openSslErrors());
        }
    } else {
        // BN_new starts at zero, so a request without a nonce ends up with 1, while a nonce of 41
        // becomes 42. A BIGNUM is used because nonces may be wider than any built-in integer.
        BignumPtr nonce(BN_new());
        const ASN1_INTEGER* asked = TS_REQ_get_nonce(request.get());
        if (!nonce || (asked != nullptr && ASN1_INTEGER_to_BN(asked, nonce.get()) == nullptr) ||
            BN_add_word(nonce.get(), 1) != 1) {
            throw std::runtime_error("nonce" + openSslErrors());
        }
        IntegerPtr other(BN_to_ASN1_INTEGER(nonce.get(), nullptr));
        // TS_REQ_set_nonce stores a duplicate, so other is still freed here.
        if (!other || TS_REQ_set_nonce(request.get(), other.get()) != 1) {
            throw std::runtime_error("TS_REQ_set_nonce" + openSslErrors());
        }
    }
    return toDer(request.get());
}

}  // namespace

class TimestampAuthority::Impl {
  public:
    Impl(TestCertificate signer, std::vector<TestCertificate> chain)
        : signer_(std::move(signer)), chain_(std::move(chain)) {
        if (signer_.x509() == nullptr || signer_.key() == nullptr) {
            throw std::invalid_argument("the time-stamping certificate needs its private key");
        }
        // A mismatch leaves an error queued on this thread; it is cleared so that it cannot turn
        // up in the text of a later exception.
        if (X509_check_private_key(signer_.x509(), signer_.key()) != 1) {
            ERR_clear_error();
            throw std::invalid_argument("the key is not the time-stamping certificate's");
        }
        // Refuses a certificate without a critical timeStamping-only extendedKeyUsage, which
        // every relying party would refuse too.
        try {
            // The null Stamping is harmless because this context is discarded without creating a
            // response, and only that would run serialFor.
            newContext(nullptr);
        } catch (const std::runtime_error& error) {
            throw std::invalid_argument(std::string("unusable time-stamping certificate: ") +
                                        error.what());
        }

        // One request per connection, so no idle keep-alive connection holds a worker
        // when the server stops; the short timeouts bound a silent or stalled client.
        server_.set_keep_alive_max_count(1);
        server_.set_read_timeout(2);
        server_.set_write_timeout(2);
        server_.Post(kPath, [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });

        // Requests can arrive from here on, so this comes after the limits and the route are set.
        // The handler uses mutex_ and the other members, all of which are initialised before the
        // constructor body runs.
        listener_ = std::make_unique<LoopbackListener>(server_);
        port_ = listener_->port();
    }

    ~Impl() {
        {
            // Setting the flag under the mutex keeps a stalled handler from testing it, finding it
            // false and then going to sleep after the notification has already passed.
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // The stalled handlers are woken first, as they return only once stopping_ is set. The
        // reset is explicit because mutex_ and wake_ are declared after listener_ and would
        // otherwise be destroyed before it, while handlers might still use them.
        listener_.reset();
    }

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int port() const { return port_; }

    void setBehaviour(Behaviour behaviour) {
        const std::lock_guard<std::mutex> lock(mutex_);
        behaviour_ = behaviour;
    }

    Behaviour behaviour() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return behaviour_;
    }

    int requestCount() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

    // Returns a copy made under the lock, since a worker may overwrite the stored body at any
    // moment.
    std::vector<unsigned char> lastRequest() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lastRequest_;
    }

  private:
    // Handed to OpenSSL's serial number callback, which is also where a request is refused.
    struct Stamping {
        Impl* authority;
        Behaviour behaviour;
    };

    void answer(const httplib::Request& request, httplib::Response& response) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counting and storing come before any decision, so a request answered 415 or 500, or one
        // that stalls, is already visible to the getters.
        ++count_;
        lastRequest_.assign(request.body.begin(), request.body.end());
        // This copy holds for the whole request, so a later setBehaviour does not affect one
        // already being answered.
        const Behaviour behaviour = behaviour_;
        switch (behaviour) {
            case Behaviour::Stall:
                // Waiting releases mutex_, so other requests, setBehaviour and the getters carry
                // on meanwhile. Choosing another behaviour does not end the stall; only the
                // destructor does.
                wake_.wait(lock, [this] { return stopping_.load(); });
                response.status = 503;
                return;
            case Behaviour::HttpError:
                response.status = 500;
                response.set_content("<html><body>Internal Server Error</body></html>",
                                     "text/html");
                return;
            case Behaviour::Garbage:
                response.set_content(kGarbage, kReplyType);
                return;
            case Behaviour::Normal:
            case Behaviour::Rejection:
            case Behaviour::WrongImprint:
            case Behaviour::WrongNonce:
                break;
        }
        // Signing happens without the lock, so workers can sign at the same time and the getters
        // are not held up.
        lock.unlock();

        if (mediaType(request.get_header_value("Content-Type")) != kQueryType) {
            response.status = 415;
            response.set_content("<html><body>Unsupported Media Type</body></html>", "text/html");
            return;
        }
        // Failures become a 500 with the OpenSSL text as its body, which shows the client what
        // went wrong.
        try {
            response.set_content(timestampResponse(request.body, behaviour), kReplyType);
        } catch (const std::exception& error) {
            response.status = 500;
            response.set_content(error.what(), "text/plain");
        }
    }

    // A DER TimeStampResp for the DER TimeStampReq `body`.
    std::string timestampResponse(const std::string& body, Behaviour behaviour) {
        // Declared before the context, which keeps a pointer to it, and so destroyed after it.
        Stamping stamping{this, behaviour};
        ResponseContextPtr context = newContext(&stamping);
        const std::string asked = requestToAnswer(body, behaviour);
        // The BIO reads the bytes of asked without copying them, so asked has to outlive it.
        BioPtr in(BIO_new_mem_buf(asked.data(), static_cast<int>(asked.size())));
        if (!in) {
            throw std::runtime_error("BIO_new_mem_buf" + openSslErrors());
        }
        // A refusal is still a reply, with its status and failure info inside, and goes out like a
        // granted one. Null means that no response could be built at all.
        ResponsePtr reply(TS_RESP_create_response(context.get(), in.get()));
        if (!reply) {
            throw std::runtime_error("TS_RESP_create_response" + openSslErrors());
        }
        // A refused request leaves errors queued on this worker thread.
        ERR_clear_error();
        unsigned char* der = nullptr;
        const int length = i2d_TS_RESP(reply.get(), &der);
        if (length <= 0) {
            throw std::runtime_error("i2d_TS_RESP" + openSslErrors());
        }
        std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
        return bytes;
    }

    // A response context for one request (they are not shared between threads).  Throws
    // std::runtime_error when OpenSSL refuses a setting, the signer certificate above all.
    ResponseContextPtr newContext(Stamping* stamping) const {
        ResponseContextPtr context(TS_RESP_CTX_new());
        if (!context) {
            throw std::runtime_error("TS_RESP_CTX_new" + openSslErrors());
        }
        // Only exactly 1 counts as success, so calls with other conventions are converted first:
        // sk_X509_push, for instance, returns the new number of entries.
        const auto require = [](int ok, const char* what) {
            if (ok != 1) {
                throw std::runtime_error(what + openSslErrors());
            }
        };
        require(TS_RESP_CTX_set_signer_cert(context.get(), signer_.x509()),
                "TS_RESP_CTX_set_signer_cert");
        require(TS_RESP_CTX_set_signer_key(context.get(), signer_.key()),
                "TS_RESP_CTX_set_signer_key");
        require(TS_RESP_CTX_set_signer_digest(context.get(), EVP_sha256()),
                "TS_RESP_CTX_set_signer_digest");
        // SigningCertificateV2 with a SHA-256 certificate hash, not the SHA-1 one.
        require(TS_RESP_CTX_set_ess_cert_id_digest(context.get(), EVP_sha256()),
                "TS_RESP_CTX_set_ess_cert_id_digest");
        // The 1 accepts only dotted numbers, not object names. The context keeps a duplicate, so
        // policy is freed here.
        ObjectPtr policy(OBJ_txt2obj(kPolicy, 1));
        require(policy ? TS_RESP_CTX_set_def_policy(context.get(), policy.get()) : 0,
                "TS_RESP_CTX_set_def_policy");
        // A request whose imprint uses a digest outside this list is refused by OpenSSL.
        for (const EVP_MD* digest : {EVP_sha1(), EVP_sha256(), EVP_sha384(), EVP_sha512()}) {
            require(TS_RESP_CTX_add_md(context.get(), digest), "TS_RESP_CTX_add_md");
        }
        // One second, with no milliseconds or microseconds.
        require(TS_RESP_CTX_set_accuracy(context.get(), 1, 0, 0), "TS_RESP_CTX_set_accuracy");
        if (!chain_.empty()) {
            CertificatesPtr certificates(sk_X509_new_null());
            require(certificates ? 1 : 0, "sk_X509_new_null");
            for (const TestCertificate& certificate : chain_) {
                require(sk_X509_push(certificates.get(), certificate.x509()) > 0 ? 1 : 0,
                        "sk_X509_push");
                // The stack's own reference, which freeCertificates drops again. It is taken only
                // after a successful push, since a failed one leaves nothing in the stack to
                // release it.
                X509_up_ref(certificate.x509());
            }
            // The context takes its own references, so the local stack can go at the end of this
            // block.
            require(TS_RESP_CTX_set_certs(context.get(), certificates.get()),
                    "TS_RESP_CTX_set_certs");
        }
        TS_RESP_CTX_set_serial_cb(context.get(), &Impl::serialFor, stamping);
        return context;
    }

    // The next serial number, 1, 2, 3 ... over the authority's life; or, for Rejection, the
    // refusal (OpenSSL then answers with the status set here).
    static ASN1_INTEGER* serialFor(TS_RESP_CTX* context, void* data) {
        const Stamping& stamping = *static_cast<Stamping*>(data);
        if (stamping.behaviour == Behaviour::Rejection) {
            TS_RESP_CTX_set_status_info(context, TS_STATUS_REJECTION, "The request is refused.");
            TS_RESP_CTX_add_failure_info(context, TS_INFO_BAD_REQUEST);
            // Null makes OpenSSL stop before signing. This path leaves serial_ alone, so refusals
            // use up no number.
            return nullptr;
        }
        IntegerPtr serial(ASN1_INTEGER_new());
        // The atomic increment gives concurrent workers different numbers, and incrementing before
        // use makes the first one 1.
        if (!serial || ASN1_INTEGER_set_uint64(serial.get(), ++stamping.authority->serial_) != 1) {
            TS_RESP_CTX_set_status_info(context, TS_STATUS_REJECTION,
                                        "Error during serial number generation.");
            TS_RESP_CTX_add_failure_info(context, TS_INFO_ADD_INFO_NOT_AVAILABLE);
            return nullptr;
        }
        // OpenSSL takes ownership of the returned integer.
        return serial.release();
    }

    const TestCertificate signer_;
    const std::vector<TestCertificate> chain_;

    httplib::Server server_;
    std::unique_ptr<LoopbackListener> listener_;  // started once the routes are set
    int port_ = 0;

    // Guards behaviour_, count_ and lastRequest_; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    Behaviour behaviour_ = Behaviour::Normal;
    int count_ = 0;
    std::vector<unsigned char> lastRequest_;
    std::atomic<std::uint64_t> serial_{0};
};

TimestampAuthority::TimestampAuthority(TestCertificate signer, std::vector<TestCertificate> chain)
    : impl_(std::make_unique<Impl>(std::move(signer), std::move(chain))) {}

// Defined here, where Impl is complete, as unique_ptr needs for deleting it.
TimestampAuthority::~TimestampAuthority() = default;

int TimestampAuthority::port() const { return impl_->port(); }

std::string TimestampAuthority::url() const {
    return "http://" + std::string(kHost) + ":" + std::to_string(port()) + kPath;
}

void TimestampAuthority::setBehaviour(Behaviour behaviour) { impl_->setBehaviour(behaviour); }

TimestampAuthority::Behaviour TimestampAuthority::behaviour() const { return impl_->behaviour(); }

int TimestampAuthority::requestCount() const { return impl_->requestCount(); }

std::vector<unsigned char> TimestampAuthority::lastRequest() const { return impl_->lastRequest(); }

}  // namespace notar2::test
