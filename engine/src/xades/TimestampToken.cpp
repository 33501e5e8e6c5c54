/*
 * Wraps a parsed time-stamp token and answers questions about it. Parsing happens once, in
 * fromDer, which keeps both the signed-data container and the TSTInfo extracted from it. Imprint,
 * nonce and time are read from the TSTInfo, while certificates, signer and signature come from the
 * container. The signature check relies on the signer lookup to find the certificate it verifies
 * with.
 */
#include "xades/TimestampToken.h"

#include <openssl/err.h>
#include <openssl/pkcs7.h>

#include <ctime>

namespace notar2 {
namespace {

std::string openSslErrors() {
    std::string text;
    // ERR_get_error removes each entry as it returns it, oldest first, so the loop ends with an
    // empty queue. Two errors come out as "first; second", and an empty queue gives an empty text.
    for (unsigned long error; (error = ERR_get_error()) != 0;) {
        char line[256];
        ERR_error_string_n(error, line, sizeof line);
        text += text.empty() ? "" : "; ";
        text += line;
    }
    return text;
}

}  // namespace

TimestampToken::TimestampToken(Pkcs7Ptr token, TsTstInfoPtr info)
    : token_(std::move(token)), info_(std::move(info)) {}

std::optional<TimestampToken> TimestampToken::fromDer(const Bytes& der) {
    const unsigned char* at = der.data();
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &at, static_cast<long>(der.size())));
    // The input must be one complete signed-data structure with no bytes after it. The type test
    // must pass before other methods read `d.sign`, the union member that belongs to this type.
    if (!token || at != der.data() + der.size() || !PKCS7_type_is_signed(token.get())) {
        ERR_clear_error();
        return std::nullopt;
    }
    TsTstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
    if (!info) {
        ERR_clear_error();
        return std::nullopt;
    }
    return TimestampToken(std::move(token), std::move(info));
}

Bytes TimestampToken::der() const {
    unsigned char* out = nullptr;
    const int length = i2d_PKCS7(token_.get(), &out);
    if (length <= 0) {
        return {};
    }
    Bytes bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

const EVP_MD* TimestampToken::imprintDigest() const {
    const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info_.get()));
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    // The result is one of OpenSSL's shared digest objects, which the caller does not free.
    return object != nullptr ? EVP_get_digestbyobj(object) : nullptr;
}

Bytes TimestampToken::imprint() const {
    const ASN1_OCTET_STRING* hashed =
        TS_MSG_IMPRINT_get_msg(TS_TST_INFO_get_msg_imprint(info_.get()));
    const unsigned char* data = ASN1_STRING_get0_data(hashed);
    return Bytes(data, data + ASN1_STRING_length(hashed));
}

// Points into the TSTInfo, so it is valid only as long as this token.
const ASN1_INTEGER* TimestampToken::nonce() const { return TS_TST_INFO_get_nonce(info_.get()); }

std::optional<int64_t> TimestampToken::time() const {
    const ASN1_GENERALIZEDTIME* generated = TS_TST_INFO_get_time(info_.get());
    std::tm parts{};
    if (generated == nullptr || ASN1_TIME_to_tm(generated, &parts) != 1) {
        return std::nullopt;
    }
    // genTime is UTC; timegm converts it without applying the local time zone, as mktime would.
    return static_cast<int64_t>(timegm(&parts));
}

// Exactly one signer is required, and its certificate is looked up by issuer and serial number.
// The pointer returned belongs to the token's certificate stack, so callers must neither free it
// nor keep it longer than the token.
X509* TimestampToken::signer() const {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token_.get());
    STACK_OF(X509)* certificates = token_->d.sign->cert;
    if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) != 1 || certificates == nullptr) {
        return nullptr;
    }
    PKCS7_ISSUER_AND_SERIAL* id = sk_PKCS7_SIGNER_INFO_value(signers, 0)->issuer_and_serial;
    return X509_find_by_issuer_and_serial(certificates, id->issuer, id->serial);
}

std::vector<std::string> TimestampToken::certificates() const {
    std::vector<std::string> ders;
    STACK_OF(X509)* carried = token_->d.sign->cert;
    for (int i = 0; carried != nullptr && i < sk_X509_num(carried); ++i) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(sk_X509_value(carried, i), &der);
        // A certificate that cannot be encoded is left out, so the list may be shorter than the
        // stack.
        if (length > 0) {
            ders.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        }
        OPENSSL_free(der);
    }
    return ders;
}

bool TimestampToken::signatureValid(std::string& why) const {
    X509* signerCertificate = signer();
    if (signerCertificate == nullptr) {
        why = "the token does not carry the certificate that signed it";
        return false;
    }
    // The signer is made its own anchor so that only the signature is judged here; times and
    // the chain are the authority check's.
    X509StorePtr store(X509_STORE_new());
    TsVerifyCtxPtr context(TS_VERIFY_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), signerCertificate) != 1) {
        why = openSslErrors();
        return false;
    }
    // Partial chain lets the signer's certificate end the chain although it need not be
    // self-signed, and the time flag keeps an expired one from failing. The flags must be set
    // before the store is released to the context below, since the handle is empty afterwards.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
    TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_SIGNATURE);
    TS_VERIFY_CTX_set_store(context.get(), store.release());  // the context frees it
    // Older entries are dropped so that `why` reports only errors from this verification.
    ERR_clear_error();
    if (TS_RESP_verify_token(context.get(), token_.get()) != 1) {
        why = openSslErrors();
        return false;
    }
    return true;
}

}  // namespace notar2
