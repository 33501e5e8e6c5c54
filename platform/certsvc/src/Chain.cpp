// Chain building over ROOT (trusted) and CA (intermediates), and the certificates of an
// additional store, with every problem collected into the trust error-status bits, as the
// platform chain engine reports them.
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <vector>

#include "LastError.h"
#include "Objects.h"
#include "Store.h"
#include "TrustStatus.h"

using namespace notar2::certsvc;

// Owns what a chain hands out. context.rgpElement points into the buffer of elements, so that
// vector must not change once the context is filled in. The object lives on the heap and
// context.pObject points back to it, which is how CertFreeCertificateChain finds what to delete.
struct ChainObject {
    CERT_CHAIN_CONTEXT context{};
    std::vector<PCCERT_CONTEXT> elements;

    // Releases each element once, so a caller who wants to keep an element longer than the chain
    // has to retain it first.
    ~ChainObject() {
        for (PCCERT_CONTEXT element : elements) {
            release(objectOf(element));
        }
    }
};

namespace {

constexpr const char* kAnyExtendedKeyUsage = "2.5.29.37.0";

// Verification goes on past every error, so that all of them are collected.
int collectProblems(int ok, X509_STORE_CTX* context) {
    // OpenSSL calls this with ok at 0 for a problem, and possibly several times in one
    // verification, hence the OR into the bits. The app data points at the problems variable of
    // CertGetCertificateChain.
    if (ok == 0) {
        auto* bits = static_cast<uint32_t*>(X509_STORE_CTX_get_app_data(context));
        *bits |= trustBitForVerifyError(X509_STORE_CTX_get_error(context));
    }
    // Returning 1 overrides the failure, so the result of X509_verify_cert no longer tells a good
    // chain from a bad one; only the collected bits do.
    return 1;
}

// Each certificate's validity must lie within its issuer's.
uint32_t timeNesting(STACK_OF(X509) * chain) {
    // The stack runs from the end certificate to the root. Three certificates give the pairs 0-1
    // and 1-2; a chain of one has no pair and passes.
    for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
        X509* subject = sk_X509_value(chain, i);
        X509* issuer = sk_X509_value(chain, i + 1);
        // Equal limits still count as nested. A subject valid from 2021 to 2031 under an issuer
        // valid from 2020 to 2030 starts late enough but ends too late, so the bit is set.
        if (ASN1_TIME_compare(X509_get0_notBefore(subject), X509_get0_notBefore(issuer)) < 0 ||
            ASN1_TIME_compare(X509_get0_notAfter(subject), X509_get0_notAfter(issuer)) > 0) {
            return CERT_TRUST_IS_NOT_TIME_NESTED;
        }
    }
    return CERT_TRUST_NO_ERROR;
}

// The extended key usages of a certificate, or none when it names no restriction.
std::vector<std::string> extendedKeyUsages(X509* cert, bool& restricted) {
    std::vector<std::string> usages;
    EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(
        X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)));
    // An empty list does not by itself mean that everything is allowed; callers have to read
    // restricted.
    restricted = static_cast<bool>(eku);
    for (int i = 0; eku && i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
        char text[128];
        // The final 1 asks for the dotted number instead of a name, the form in which
        // kAnyExtendedKeyUsage is written.
        OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(eku.get(), i), 1);
        // The any-usage entry lifts the restriction wherever it stands: usages gathered before it
        // are dropped along with the rest.
        if (std::strcmp(text, kAnyExtendedKeyUsage) == 0) {
            restricted = false;
            return {};
        }
        usages.emplace_back(text);
    }
    return usages;
}

bool contains(const std::vector<std::string>& usages, const std::string& usage) {
    for (const auto& u : usages) {
        if (u == usage) {
            return true;
        }
    }
    return false;
}

// Every certificate of the chain must allow the requested usages, and a CA that restricts
// its usages must allow those of the end certificate.
uint32_t usageProblems(STACK_OF(X509) * chain, const CERT_CHAIN_PARA* para) {
    std::vector<std::string> requested;
    bool matchAll = true;
    if (para != nullptr) {
        const CERT_ENHKEY_USAGE& usage = para->RequestedUsage.Usage;
        for (uint32_t i = 0; i < usage.cUsageIdentifier; ++i) {
            if (usage.rgpszUsageIdentifier[i] != nullptr) {
                requested.emplace_back(usage.rgpszUsageIdentifier[i]);
            }
        }
        // Only USAGE_MATCH_TYPE_AND demands all requested usages; any other type is satisfied by
        // one of them.
        matchAll = para->RequestedUsage.dwType == USAGE_MATCH_TYPE_AND;
    }
    bool leafRestricted = false;
    std::vector<std::string> leafUsages;
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        bool restricted = false;
        const auto usages = extendedKeyUsages(sk_X509_value(chain, i), restricted);
        if (i == 0) {
            leafRestricted = restricted;
            leafUsages = usages;
        }
        if (!restricted) {
            continue;
        }
        if (!requested.empty()) {
            std::size_t found = 0;
            for (const auto& wanted : requested) {
                found += contains(usages, wanted) ? 1 : 0;
            }
            // With two usages requested and one of them allowed, found is 1: matching all fails
            // because 1 is not 2, while matching any passes because 1 is not 0. A usage requested
            // twice is counted twice on both sides, so it does no harm.
            if (matchAll ? found != requested.size() : found == 0) {
                return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
            }
        }
        // This runs even when the caller requested nothing. An end certificate for server and
        // client authentication under a CA restricted to server authentication fails here.
        if (i > 0 && leafRestricted) {
            for (const auto& usage : leafUsages) {
                if (!contains(usages, usage)) {
                    return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
                }
            }
        }
    }
    return CERT_TRUST_NO_ERROR;
}

}  // namespace

extern "C" {

// The return value only says whether a chain context was made. Whether the chain is trusted is
// told by TrustStatus.dwErrorStatus, so a caller must read that after a return of 1, and then free
// the context with CertFreeCertificateChain.
int CertGetCertificateChain(void* chainEngine, PCCERT_CONTEXT cert, const int64_t* when,
                            HCERTSTORE additionalStore, const CERT_CHAIN_PARA* para, uint32_t flags,
                            void* reserved, PCCERT_CHAIN_CONTEXT* chain) {
    if (chain != nullptr) {
        *chain = nullptr;
    }
    const CertObject* object = objectOf(cert);
    if (object == nullptr || chain == nullptr || chainEngine != nullptr || reserved != nullptr) {
        return fail(E_INVALIDARG);
    }
    const auto roots = openStore("ROOT");
    const auto intermediates = openStore("CA");
    if (!roots || !intermediates) {
        return 0;
    }

    X509StorePtr trusted(X509_STORE_new());
    X509StackPtr untrusted(sk_X509_new_null());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!trusted || !untrusted || !context) {
        return fail(E_OUTOFMEMORY);
    }
    // The store takes its own reference to each root, whereas pushing onto the untrusted stack
    // takes none. The intermediates and the additional store must therefore stay alive until
    // verification is over.
    for (const CertObject* root : roots->certificates) {
        X509_STORE_add_cert(trusted.get(), root->x509.get());
    }
    for (const CertObject* intermediate : intermediates->certificates) {
        sk_X509_push(untrusted.get(), intermediate->x509.get());
    }
    // Certificates from elsewhere (a signature's KeyInfo) may complete the path, but only
    // ROOT decides what is trusted.
    for (const CertObject* carried :
         additionalStore != nullptr ? additionalStore->certificates : std::vector<CertObject*>{}) {
        sk_X509_push(untrusted.get(), carried->x509.get());
    }
    // OpenSSL does not check the signature of a self-signed root by default; this flag makes it do
    // so.
    unsigned long verifyFlags = X509_V_FLAG_CHECK_SS_SIGNATURE;
    // X509_V_FLAG_CRL_CHECK alone checks the end certificate and not the CAs above it. When no CRL
    // for its issuer is found, that too is reported through collectProblems.
    if ((flags & CERT_CHAIN_REVOCATION_CHECK_END_CERT) != 0) {
        verifyFlags |= X509_V_FLAG_CRL_CHECK;
        for (const CrlObject* crl : intermediates->crls) {
            X509_STORE_add_crl(trusted.get(), crl->crl.get());
        }
    }
    // X509_STORE_CTX_init takes over the store's flags, so they have to be set before it runs.
    X509_STORE_set_flags(trusted.get(), verifyFlags);

    uint32_t problems = CERT_TRUST_NO_ERROR;
    if (X509_STORE_CTX_init(context.get(), trusted.get(), object->x509.get(), untrusted.get()) !=
        1) {
        return fail(E_OUTOFMEMORY);
    }
    if (when != nullptr) {
        X509_STORE_CTX_set_time(context.get(), 0, static_cast<time_t>(*when));
    }
    // Init resets the app data and the callback, so both are set after it. Without a given time,
    // verification uses the current one.
    X509_STORE_CTX_set_app_data(context.get(), &problems);
    X509_STORE_CTX_set_verify_cb(context.get(), collectProblems);
    // A negative result means that verification could not be carried out. Problems with the chain
    // itself do not end here; they are already in the bits.
    if (X509_verify_cert(context.get()) < 0) {
        return fail(E_INVALIDARG);
    }

    // The chain comes with references of its own, so it does not depend on the verification
    // context.
    X509StackPtr built(X509_STORE_CTX_get1_chain(context.get()));
    auto result = std::make_unique<ChainObject>();
    if (built) {
        problems |= timeNesting(built.get()) | usageProblems(built.get(), para);
        // Shifting moves each certificate's reference off the stack into element, end certificate
        // first, so nothing is freed twice. The checks above need the full stack and so come
        // before this loop.
        while (sk_X509_num(built.get()) > 0) {
            X509Ptr element(sk_X509_shift(built.get()));
            if (CertObject* elementObject = newCertObject(std::move(element))) {
                result->elements.push_back(&elementObject->context);
            }
        }
        sk_X509_pop_free(built.release(), X509_free);
    }
    result->context.cbSize = sizeof(CERT_CHAIN_CONTEXT);
    result->context.TrustStatus.dwErrorStatus = problems;
    result->context.cElement = static_cast<uint32_t>(result->elements.size());
    // Taken only after the last push_back, since a growing vector would move its buffer.
    result->context.rgpElement = result->elements.empty() ? nullptr : result->elements.data();
    result->context.pObject = result.get();
    *chain = &result.release()->context;
    return 1;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain) {
    if (chain != nullptr) {
        delete chain->pObject;
    }
}

}  // extern "C"
