/*
 * certsvc.h - the certificate and key services of libnotar2certsvc.so.
 *
 * The engine keeps no certificates or keys of its own.  It reaches the user's certificate
 * stores, chain building, revocation lists and private keys through these functions, whose
 * names, arguments and results follow the platform certificate API the engine was written
 * against.  The engine loads this library by file name and binds the functions by name.
 *
 * Stores: "MY" (certificates, with or without their private keys), "CA" (intermediate
 * certificates and revocation lists) and "ROOT" (trusted roots) are folders under the store
 * root: $NOTAR2_STORE_DIR, by default ${XDG_DATA_HOME:-$HOME/.local/share}/notar2/store.
 * Each function that fails sets the thread's last error (GetLastError).
 *
 * Times are seconds since 1970-01-01 UTC.  Text is UTF-8.
 */
#ifndef NOTAR2_CERTSVC_H
#define NOTAR2_CERTSVC_H

#include <stdint.h>

#if defined(NOTAR2_BUILDING_CERTSVC)
#define CERTSVC_API __attribute__((visibility("default")))
#else
#define CERTSVC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define NOTAR2_CERTSVC_LIBRARY_NAME "libnotar2certsvc.so"

/* Encoding types; the toolkit always passes both. */
#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u

/* Error codes of GetLastError. */
#define CERTSVC_SUCCESS 0u
#define E_INVALIDARG 0x80070057u
#define E_OUTOFMEMORY 0x8007000Eu
#define ERROR_FILE_NOT_FOUND 0x80070002u
#define ERROR_ACCESS_DENIED 0x80070005u
#define NTE_BAD_KEYSET 0x80090016u
#define NTE_NO_KEY 0x8009000Du
#define NTE_BAD_PROV_TYPE 0x80090014u
#define CRYPT_E_NOT_FOUND 0x80092004u
#define CRYPT_E_EXISTS 0x80092005u
#define CRYPT_E_NO_KEY_PROPERTY 0x8009200Bu
#define CRYPT_E_ASN1_BADTAG 0x8009310Bu
#define CRYPT_E_BAD_ENCODE 0x80092002u
/* Token keys. */
#define NTE_BAD_TYPE 0x8009000Au        /* a token parameter asked of a key that is not on a token */
#define NTE_BAD_KEY_STATE 0x8009000Bu  /* a token key used before login */
#define NTE_PERM 0x80090010u            /* the token refuses to sign with the key */
#define SCARD_W_WRONG_CHV 0x8010006Bu   /* wrong PIN */
#define SCARD_W_CHV_BLOCKED 0x8010006Cu /* PIN locked */
#define SCARD_W_CANCELLED_BY_USER 0x8010006Eu
#define SCARD_W_REMOVED_CARD 0x80100069u /* the token is no longer present */

/* Trust error status bits of a chain, OR-ed together. */
#define CERT_TRUST_NO_ERROR 0x00000000u
#define CERT_TRUST_IS_NOT_TIME_VALID 0x00000001u
#define CERT_TRUST_IS_NOT_TIME_NESTED 0x00000002u
#define CERT_TRUST_IS_REVOKED 0x00000004u
#define CERT_TRUST_IS_NOT_SIGNATURE_VALID 0x00000008u
#define CERT_TRUST_IS_NOT_VALID_FOR_USAGE 0x00000010u
#define CERT_TRUST_IS_UNTRUSTED_ROOT 0x00000020u
#define CERT_TRUST_REVOCATION_STATUS_UNKNOWN 0x00000040u
#define CERT_TRUST_IS_CYCLIC 0x00000080u
#define CERT_TRUST_INVALID_EXTENSION 0x00000100u
#define CERT_TRUST_INVALID_BASIC_CONSTRAINTS 0x00000400u
#define CERT_TRUST_INVALID_NAME_CONSTRAINTS 0x00000800u
#define CERT_TRUST_IS_PARTIAL_CHAIN 0x00010000u
#define CERT_TRUST_CTL_IS_NOT_TIME_VALID 0x00020000u
#define CERT_TRUST_CTL_IS_NOT_SIGNATURE_VALID 0x00040000u
#define CERT_TRUST_CTL_IS_NOT_VALID_FOR_USAGE 0x00080000u
/* A verification problem that none of the bits above describes. */
#define CERT_TRUST_OTHER_ERROR 0x40000000u

/* CertGetCertificateChain flags. */
#define CERT_CHAIN_REVOCATION_CHECK_END_CERT 0x10000000u

/* Usage match types of CERT_USAGE_MATCH. */
#define USAGE_MATCH_TYPE_AND 0u
#define USAGE_MATCH_TYPE_OR 1u

/* Verification flags of CertGetIssuerCertificateFromStore and CertGetCRLFromStore: set on
 * the way in to ask for a check, cleared on the way out when the check passed. */
#define CERT_STORE_SIGNATURE_FLAG 0x00000001u
#define CERT_STORE_TIME_VALIDITY_FLAG 0x00000002u

/* Dispositions of CertAddEncoded...ToStore. */
#define CERT_STORE_ADD_NEW 1u
#define CERT_STORE_ADD_REPLACE_EXISTING 3u
#define CERT_STORE_ADD_NEWER 6u
#define CERT_STORE_ADD_ALWAYS 4u /* in-memory stores only: no look for a copy */

/* CertOpenStore providers. */
#define CERT_STORE_PROV_MEMORY ((const char*)2)

#define CERT_CLOSE_STORE_CHECK_FLAG 0x00000002u

/* CertFindCertificateInStore find types. */
#define CERT_FIND_ANY 0u
#define CERT_FIND_SHA1_HASH 0x00010000u

/* CertGetNameStringA. */
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4u
#define CERT_NAME_ISSUER_FLAG 0x1u

/* CertGetCertificateContextProperty. */
#define CERT_KEY_PROV_INFO_PROP_ID 2u
#define CERT_SHA1_HASH_PROP_ID 3u

/* CryptSetProvParam and CryptGetProvParam. */
#define PP_SIGNATURE_PIN 33u /* set: logs in to the key's token with the PIN given */

/* Flags of CERT_TOKEN_INFO. */
#define CERT_TOKEN_PROTECTED_AUTH_PATH 0x1u /* the reader has a PIN pad of its own */
#define CERT_TOKEN_LOGIN_REQUIRED 0x2u
#define CERT_TOKEN_PIN_COUNT_LOW 0x4u /* a wrong PIN was entered since the last login */
#define CERT_TOKEN_PIN_FINAL_TRY 0x8u /* one more wrong PIN locks it */
#define CERT_TOKEN_PIN_LOCKED 0x10u
#define CERT_TOKEN_HAS_KEY 0x100u /* the token holds a key object with the certificate's id */

/* Hash algorithms of CryptSignDigest. */
#define CALG_SHA1 0x00008004u
#define CALG_SHA_256 0x0000800Cu
#define CALG_SHA_384 0x0000800Du
#define CALG_SHA_512 0x0000800Eu

/* Provider types and flags of CryptAcquireContextA. */
#define PROV_RSA_FULL 1u
#define PROV_DSS 3u
#define CRYPT_NEWKEYSET 0x00000008u
#define CRYPT_VERIFYCONTEXT 0xF0000000u

/* Key specs. */
#define AT_KEYEXCHANGE 1u
#define AT_SIGNATURE 2u

/* CryptDecodeObjectEx. */
#define CRYPT_DECODE_ALLOC_FLAG 0x8000u
#define X509_CRL_DIST_POINTS ((const char*)35)
#define szOID_CRL_DIST_POINTS "2.5.29.31"

/* Alternative name choices and distribution point name choices. */
#define CERT_ALT_NAME_OTHER_NAME 1u
#define CERT_ALT_NAME_RFC822_NAME 2u
#define CERT_ALT_NAME_DNS_NAME 3u
#define CERT_ALT_NAME_DIRECTORY_NAME 5u
#define CERT_ALT_NAME_URL 7u
#define CERT_ALT_NAME_IP_ADDRESS 8u
#define CRL_DIST_POINT_NO_NAME 0u
#define CRL_DIST_POINT_FULL_NAME 1u
#define CRL_DIST_POINT_ISSUER_RDN_NAME 2u

typedef struct CertStore* HCERTSTORE;
typedef uintptr_t HCRYPTPROV;
typedef uintptr_t HCRYPTKEY;

typedef struct CRYPT_DATA_BLOB {
    uint32_t cbData;
    unsigned char* pbData;
} CRYPT_DATA_BLOB;

typedef struct CERT_EXTENSION {
    const char* pszObjId; /* dotted object identifier */
    int fCritical;
    CRYPT_DATA_BLOB Value; /* DER of the extension value */
} CERT_EXTENSION;

typedef struct CERT_INFO {
    CRYPT_DATA_BLOB SerialNumber; /* most significant byte first */
    int64_t NotBefore;
    int64_t NotAfter;
    uint32_t cExtension;
    CERT_EXTENSION* rgExtension;
} CERT_INFO;

typedef struct CERT_CONTEXT {
    uint32_t dwCertEncodingType;
    const unsigned char* pbCertEncoded; /* DER */
    uint32_t cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;      /* the store it came from, or null */
    struct CertObject* pObject; /* internal */
} CERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

typedef struct CRL_CONTEXT {
    uint32_t dwCertEncodingType;
    const unsigned char* pbCrlEncoded; /* DER */
    uint32_t cbCrlEncoded;
    int64_t ThisUpdate;
    int64_t NextUpdate; /* 0 when the list names none */
    HCERTSTORE hCertStore;
    struct CrlObject* pObject; /* internal */
} CRL_CONTEXT;
typedef const CRL_CONTEXT* PCCRL_CONTEXT;

typedef struct CERT_ENHKEY_USAGE {
    uint32_t cUsageIdentifier;
    const char** rgpszUsageIdentifier; /* dotted object identifiers */
} CERT_ENHKEY_USAGE;

typedef struct CERT_USAGE_MATCH {
    uint32_t dwType; /* USAGE_MATCH_TYPE_AND or _OR */
    CERT_ENHKEY_USAGE Usage;
} CERT_USAGE_MATCH;

typedef struct CERT_CHAIN_PARA {
    uint32_t cbSize;
    CERT_USAGE_MATCH RequestedUsage;
} CERT_CHAIN_PARA;

typedef struct CERT_TRUST_STATUS {
    uint32_t dwErrorStatus; /* CERT_TRUST_* bits */
    uint32_t dwInfoStatus;
} CERT_TRUST_STATUS;

typedef struct CERT_CHAIN_CONTEXT {
    uint32_t cbSize;
    CERT_TRUST_STATUS TrustStatus;
    uint32_t cElement; /* certificates in the chain that was built, the end certificate first */
    PCCERT_CONTEXT* rgpElement;
    struct ChainObject* pObject; /* internal */
} CERT_CHAIN_CONTEXT;
typedef const CERT_CHAIN_CONTEXT* PCCERT_CHAIN_CONTEXT;

typedef struct CERT_ALT_NAME_ENTRY {
    uint32_t dwAltNameChoice; /* CERT_ALT_NAME_* */
    const char* pszURL;       /* the text of URL, DNS and e-mail names; null for the others */
} CERT_ALT_NAME_ENTRY;

typedef struct CERT_ALT_NAME_INFO {
    uint32_t cAltEntry;
    CERT_ALT_NAME_ENTRY* rgAltEntry;
} CERT_ALT_NAME_INFO;

/* A token (smart card, USB token, HSM) seen through the PKCS#11 module.  Texts are the
 * token's own, with the padding blanks removed. */
typedef struct CERT_TOKEN_INFO {
    uint32_t cbSize;        /* sizeof(CERT_TOKEN_INFO) */
    char label[33];
    char serialNumber[17];
    char manufacturer[33];
    char model[17];
    char slotDescription[65];
    char modulePath[256];   /* the module the token was found through */
    uint32_t flags;         /* CERT_TOKEN_* */
} CERT_TOKEN_INFO;

typedef struct CRL_DIST_POINT_NAME {
    uint32_t dwDistPointNameChoice; /* CRL_DIST_POINT_* */
    CERT_ALT_NAME_INFO FullName;
} CRL_DIST_POINT_NAME;

typedef struct CRL_DIST_POINT {
    CRL_DIST_POINT_NAME DistPointName;
} CRL_DIST_POINT;

typedef struct CRL_DIST_POINTS_INFO {
    uint32_t cDistPoint;
    CRL_DIST_POINT* rgDistPoint;
} CRL_DIST_POINTS_INFO;

/* ---- errors and memory ---- */

/* The error of the last failing call on this thread. */
CERTSVC_API uint32_t GetLastError(void);
/* Frees a block that CryptDecodeObjectEx allocated; returns null. */
CERTSVC_API void* LocalFree(void* block);

/* ---- stores ---- */

/* Opens "MY", "CA" or "ROOT" (creating the folders, mode 0700, when missing).  The store is
 * read when it is opened. */
CERTSVC_API HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV hProv, const char* storeName);
CERTSVC_API int CertCloseStore(HCERTSTORE store, uint32_t flags);
/* CERT_STORE_PROV_MEMORY (the only provider): an empty store that lives in memory until it
 * is closed, e.g. for the certificates a signature carries.  encodingType, prov, flags and
 * para are not used. */
CERTSVC_API HCERTSTORE CertOpenStore(const char* storeProvider, uint32_t encodingType,
                                     HCRYPTPROV prov, uint32_t flags, const void* para);

/* Certificates in byte order of their file names; frees `previous`. */
CERTSVC_API PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
/* CERT_FIND_SHA1_HASH (findPara: a CRYPT_DATA_BLOB of 20 bytes) or CERT_FIND_ANY; frees
 * `previous`. */
CERTSVC_API PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, uint32_t encodingType,
                                                      uint32_t findFlags, uint32_t findType,
                                                      const void* findPara,
                                                      PCCERT_CONTEXT previous);
/* Adds a certificate (DER) to the store's folder.  For "MY" a PKCS#8 private key may be
 * attached with CertSetPrivateKey.  An in-memory store keeps it in memory; there,
 * CERT_STORE_ADD_ALWAYS adds it without looking for a copy, and the other dispositions
 * compare it with the certificates held. */
CERTSVC_API int CertAddEncodedCertificateToStore(HCERTSTORE store, uint32_t encodingType,
                                                 const unsigned char* encoded, uint32_t length,
                                                 uint32_t disposition, PCCERT_CONTEXT* added);
/* Removes the certificate's file from its store and frees the context. */
CERTSVC_API int CertDeleteCertificateFromStore(PCCERT_CONTEXT cert);

/* ---- certificates ---- */

CERTSVC_API PCCERT_CONTEXT CertCreateCertificateContext(uint32_t encodingType,
                                                        const unsigned char* encoded,
                                                        uint32_t length);
CERTSVC_API PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT cert);
CERTSVC_API int CertFreeCertificateContext(PCCERT_CONTEXT cert);

/* The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) common name, or the first other
 * attribute when there is none.  Returns the characters written including the NUL; with a
 * null `name` the size needed. */
CERTSVC_API uint32_t CertGetNameStringA(PCCERT_CONTEXT cert, uint32_t type, uint32_t flags,
                                        void* typePara, char* name, uint32_t size);
/* CERT_SHA1_HASH_PROP_ID: the 20-byte thumbprint.  CERT_KEY_PROV_INFO_PROP_ID: succeeds (with
 * no data) when the store holds the certificate's private key.  A null `data` asks for the
 * size. */
CERTSVC_API int CertGetCertificateContextProperty(PCCERT_CONTEXT cert, uint32_t propId, void* data,
                                                  uint32_t* size);

/* -1 before the validity period, 0 inside it, 1 after it; `when` null means now. */
CERTSVC_API int32_t CertVerifyTimeValidity(const int64_t* when, const CERT_INFO* info);

CERTSVC_API const CERT_EXTENSION* CertFindExtension(const char* objId, uint32_t count,
                                                    const CERT_EXTENSION* extensions);
/* Decodes X509_CRL_DIST_POINTS (or szOID_CRL_DIST_POINTS).  With CRYPT_DECODE_ALLOC_FLAG the
 * result is allocated in one block, stored at *(CRL_DIST_POINTS_INFO**)structInfo and freed
 * with LocalFree. */
CERTSVC_API int CryptDecodeObjectEx(uint32_t encodingType, const char* structType,
                                    const unsigned char* encoded, uint32_t length, uint32_t flags,
                                    void* decodePara, void* structInfo, uint32_t* structInfoSize);

/* ---- chains ---- */

/* Builds the chain of `cert` over ROOT (trusted) and CA (intermediates), at `when` (null:
 * now), and reports every problem found in TrustStatus.dwErrorStatus.  The certificates of
 * `additionalStore` (null: none) count as intermediates too, never as trusted roots.  With
 * CERT_CHAIN_REVOCATION_CHECK_END_CERT the end certificate is checked against the CRLs in
 * CA.  chainEngine and reserved must be null. */
CERTSVC_API int CertGetCertificateChain(void* chainEngine, PCCERT_CONTEXT cert, const int64_t* when,
                                        HCERTSTORE additionalStore, const CERT_CHAIN_PARA* para,
                                        uint32_t flags, void* reserved,
                                        PCCERT_CHAIN_CONTEXT* chain);
CERTSVC_API void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain);

/* The next certificate of `store` that issued `subject`.  *flags: see
 * CERT_STORE_SIGNATURE_FLAG.  Frees `previousIssuer`. */
CERTSVC_API PCCERT_CONTEXT CertGetIssuerCertificateFromStore(HCERTSTORE store,
                                                             PCCERT_CONTEXT subject,
                                                             PCCERT_CONTEXT previousIssuer,
                                                             uint32_t* flags);

/* ---- revocation lists ---- */

/* The next CRL of the store issued by `issuer` (any CRL when null).  *flags: see
 * CERT_STORE_SIGNATURE_FLAG.  Frees `previous`. */
CERTSVC_API PCCRL_CONTEXT CertGetCRLFromStore(HCERTSTORE store, PCCERT_CONTEXT issuer,
                                              PCCRL_CONTEXT previous, uint32_t* flags);
CERTSVC_API int CertFreeCRLContext(PCCRL_CONTEXT crl);
/* Stores a CRL (DER or PEM) in the store's folder.  CERT_STORE_ADD_NEWER replaces the stored
 * CRL of the same issuer only when the new one was issued later (thisUpdate); otherwise it
 * fails with CRYPT_E_EXISTS. */
CERTSVC_API int CertAddEncodedCRLToStore(HCERTSTORE store, uint32_t encodingType,
                                         const unsigned char* encoded, uint32_t length,
                                         uint32_t disposition, PCCRL_CONTEXT* added);

/* ---- provider contexts and keys ---- */

/* A provider context.  Containers are not used: the context is a handle over the crypto
 * library.  CRYPT_VERIFYCONTEXT contexts cannot hold private keys. */
CERTSVC_API int CryptAcquireContextA(HCRYPTPROV* prov, const char* container, const char* provider,
                                     uint32_t provType, uint32_t flags);
CERTSVC_API int CryptReleaseContext(HCRYPTPROV prov, uint32_t flags);
/* A context holding the private key stored with `cert` in "MY", and which key it is. */
CERTSVC_API int CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, uint32_t flags,
                                                  void* reserved, HCRYPTPROV* prov,
                                                  uint32_t* keySpec, int* callerFreeProv);
/* The handle of the context's key of kind `keySpec`; release with CryptDestroyKey. */
CERTSVC_API int CryptGetUserKey(HCRYPTPROV prov, uint32_t keySpec, HCRYPTKEY* key);
CERTSVC_API int CryptDestroyKey(HCRYPTKEY key);
/* The crypto library's key object behind a key handle (an EVP_PKEY*, with its own reference
 * that the caller releases with EVP_PKEY_free). */
CERTSVC_API void* CryptGetKeyObject(HCRYPTKEY key);

/* Stores a PKCS#8 private key (DER or PEM) with a certificate of "MY". */
CERTSVC_API int CertSetPrivateKey(PCCERT_CONTEXT cert, const unsigned char* key, uint32_t length);

/* ---- tokens ----
 *
 * "MY" also lists the certificates of every token that the PKCS#11 module shows, after the
 * file certificates, ordered by token serial number and then object id (CKA_ID).  The module
 * is $NOTAR2_PKCS11_MODULE, by default p11-kit's proxy, which loads every module the system
 * lists; "none" turns tokens off.  Listing needs no login.  A token certificate has a
 * private key when the token holds a key object with the same CKA_ID.  The private key never
 * leaves the token: CryptAcquireCertificatePrivateKey gives a context bound to it,
 * CryptSetProvParam(PP_SIGNATURE_PIN) logs in, CryptSignDigest signs on the token, and
 * CryptReleaseContext logs out and closes the session.  CryptGetKeyObject gives the
 * certificate's public key for a token key.  The module is initialised on first use and
 * finalised when this library is unloaded or the process exits.  Tokens not initialised yet
 * are not listed.
 *
 * Listing runs under a time limit, $NOTAR2_PKCS11_TIMEOUT seconds (default 10): a module that
 * does not answer by then is given up for the rest of the process ("MY" is the file store
 * alone), and this library then stays loaded, since the module still holds one of its
 * threads.  A module that crashes takes the process with it; NOTAR2_PKCS11_MODULE=none is
 * the way around one. */

/* The token that holds `cert`; fails with CRYPT_E_NOT_FOUND for a file certificate. */
CERTSVC_API int CertGetTokenInfo(PCCERT_CONTEXT cert, CERT_TOKEN_INFO* info);
/* The token of a context from CryptAcquireCertificatePrivateKey, with its current flags;
 * fails with NTE_BAD_TYPE for a file key. */
CERTSVC_API int CryptGetTokenInfo(HCRYPTPROV prov, CERT_TOKEN_INFO* info);
/* The `index`-th token (from 0) of every slot the module shows, with a token present; fails
 * with CRYPT_E_NOT_FOUND past the last one, or when there is no module. */
CERTSVC_API int CertEnumTokens(uint32_t index, CERT_TOKEN_INFO* info);
/* PP_SIGNATURE_PIN: `data` is the NUL-terminated PIN, or null to log in through the reader's
 * own PIN pad.  Fails with SCARD_W_WRONG_CHV, SCARD_W_CHV_BLOCKED, SCARD_W_REMOVED_CARD or
 * NTE_BAD_TYPE (a file key, which needs no PIN). */
CERTSVC_API int CryptSetProvParam(HCRYPTPROV prov, uint32_t param, const unsigned char* data,
                                  uint32_t flags);
/* Signs a digest made with `hashAlgorithm` (CALG_*): RSA keys with PKCS #1 v1.5 over the
 * DigestInfo, EC keys with ECDSA, whose signature is r and s, each as wide as the curve's
 * order, one after the other.  A null `signature` asks for the size in *signatureLength.
 * Works for file keys and (after login) token keys.  Fails with NTE_PERM when the token
 * refuses the key for signing, SCARD_W_REMOVED_CARD, or NTE_BAD_KEY_STATE when not logged
 * in. */
CERTSVC_API int CryptSignDigest(HCRYPTKEY key, uint32_t hashAlgorithm, const unsigned char* digest,
                                uint32_t digestLength, unsigned char* signature,
                                uint32_t* signatureLength);
/* As CryptSignDigest, with RSASSA-PSS: MGF1 with the digest's hash, a salt as long as the
 * digest, the trailer 0xBC.  RSA keys only (E_INVALIDARG for others); a token signs with
 * CKM_RSA_PKCS_PSS and fails with NTE_PERM when it does not offer that for the key. */
CERTSVC_API int CryptSignDigestPss(HCRYPTKEY key, uint32_t hashAlgorithm,
                                   const unsigned char* digest, uint32_t digestLength,
                                   unsigned char* signature, uint32_t* signatureLength);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* NOTAR2_CERTSVC_H */
