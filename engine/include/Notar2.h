/*
 * Notar2.h - the C interface of the Notar2 signing engine (libnotar2.so).
 *
 * The engine creates and checks XML signatures.  A caller fills a NOTAR_PROP, passes it by
 * value to sign() or verifySignature() and receives a NOTAR_RESULT by value.
 *
 * Ownership:
 *   - The strings of NOTAR_PROP stay the caller's; the engine only reads them during the call.
 *   - NOTAR_RESULT.xml and NOTAR_RESULT.status are allocated by the engine.  The caller owns
 *     them and must release each with FreeString(), never with its own deallocator.
 *     FreeString(NULL) is harmless, so both may always be passed to it.
 *
 * Threads: the engine keeps process-wide state, so it runs one request at a time.  sign(),
 * verifySignature() and getErrorMsg() take one process-wide lock for their whole run (dialogs
 * included); a call made while another thread's request runs waits for it.  getErrorMsg()
 * reports the last request of any thread: a caller that needs its own message serialises
 * its request and that call itself.
 *
 * Most callers load the engine at run time (dlopen(NOTAR2_LIBRARY_NAME, ...)) and bind the
 * functions by name; the NOTAR2_*_SYMBOL macros and NOTAR2_*_FN types below are for them.
 */
#ifndef NOTAR2_H
#define NOTAR2_H

#include <stddef.h>
#include <stdint.h>

#if defined(NOTAR2_BUILDING_ENGINE)
#define NOTAR2_API __attribute__((visibility("default")))
#else
#define NOTAR2_API
#endif

/* File name by which callers load the engine. */
#define NOTAR2_LIBRARY_NAME "libnotar2.so"

/* Signature types (NOTAR_PROP.sigType). */
#define SIG_TYPE_DETACHED 0   /* the signature neither contains nor is contained in the data */
#define SIG_TYPE_ENVELOPED 1  /* the signature is placed inside the signed XML element */
#define SIG_TYPE_ENVELOPING 2 /* the signed content is carried inside the signature */

/* Buffer size that getVersion() and getErrorMsg() expect from their callers. */
#define NOTAR2_TEXT_BUFFER_SIZE 1000

/* The request. */
typedef struct NOTAR_PROP {
    /* One local file path; several paths joined by ";"; or a URL beginning with "http://" or
     * "ftp://".  For verifySignature() the signature document. */
    const char* cFileNames;
    /* Which elements of an XML document to sign; NULL or "" signs a ".xml" file whole. */
    const char* xmlNodePaths;
    /* One of the SIG_TYPE_* values. */
    int32_t sigType;
    /* Nonzero: show the engine's status window at the end of the request. */
    unsigned char bShowDlg;
    /* Nonzero: include the revocation check in the certificate checks. */
    unsigned char bCheckCRL;
    /* Id values for the signed elements, separated by ";"; NULL or "" lets the engine choose. */
    const char* cURIId;
    /* The Id of a XAdES signature (signWithOptions with a XAdES profile), which its signed
     * properties target: an XML name of ASCII letters, digits, '_', '-' and '.', not starting
     * with a digit, '-' or '.' (else -44).  NULL or "" lets the engine choose a unique one.
     * No other request reads it. */
    const char* cSigId;
    /* Non-empty: the HMAC key.  NULL or "": sign with a certificate the user picks. */
    const char* hmacPassword;
} NOTAR_PROP;

/* The answer. */
typedef struct NOTAR_RESULT {
    /* The produced document as UTF-8 text; NULL on refusal or failure, and always NULL from
     * verifySignature().  Release with FreeString(). */
    char* xml;
    /* Four characters, one per check (time, chain, signature value, revocation), each '1',
     * '0' or 'X'; NULL only when sign() refused the request.  Release with FreeString(). */
    char* status;
    /* Result code: 1 success, 0 unexpected exception, negative values are failures. */
    int32_t error;
} NOTAR_RESULT;

/* Options of signWithOptions().  The record starts with its own size, so that fields can be
 * added at its end without breaking callers built against an older header: set cbSize to
 * sizeof(NOTAR_OPTIONS) and every field you do not use to zero (memset) before setting the
 * ones you need.  The engine gives a field that lies beyond the caller's cbSize its default.
 * It refuses (code -48) a cbSize below NOTAR_OPTIONS_V1_SIZE, a larger record whose bytes
 * beyond the fields it knows are not all zero, and any value it does not know.
 *
 * Ownership: the strings stay the caller's; the engine only reads them during the call. */
typedef struct NOTAR_OPTIONS {
    /* sizeof(NOTAR_OPTIONS) as the caller was built. */
    uint32_t cbSize;
    /* Digest of every reference and of the signature method: "sha1" (the default, also for
     * NULL or ""), "sha256", "sha384" or "sha512", in any letter case.  The method follows the
     * key: rsa-shaN, hmac-shaN or ecdsa-shaN. */
    const char* digestAlgorithm;
    /* Version 2.  The signature's profile: NULL or "" for a plain XML signature (the
     * default), "xades-b" for XAdES baseline B (the signing certificate and time signed
     * with the data), "xades-t" for baseline T (B with a time-stamp over the signature value
     * from the time-stamping authority at timestampUrl), in any letter case; another value
     * gives -48.  A XAdES profile needs a certificate key: with an HMAC password it is
     * refused (-53), and "xades-t" without an http:// or https:// timestampUrl is refused
     * (-54), both before any dialog.
     *
     * A XAdES signature carries an Id (see NOTAR_PROP.cSigId), an Id on each data reference,
     * and a ds:Object with xades:QualifyingProperties (namespace
     * http://uri.etsi.org/01903/v1.3.2#): SigningTime (UTC), SigningCertificateV2 (the
     * certificate's digest under digestAlgorithm) and a DataObjectFormat with the MIME type
     * of each data reference, all signed by a Reference of Type
     * http://uri.etsi.org/01903#SignedProperties.  "xades-t" adds a SignatureTimeStamp over
     * the SignatureValue element (inclusive C14N 1.0, SHA-256 imprint).  When the authority
     * cannot be reached (-55), answers something unusable (-56) or is not trusted for
     * time-stamping through the store's ROOT (-57), no signature comes back (xml NULL).  The
     * environment variable NOTAR2_TSA_TIMEOUT (seconds) bounds the exchange with the
     * authority; without it the engine's usual download limits apply.
     *
     * verifySignature() checks a XAdES signature on top of the core signature: -58 when no
     * reference covers the signed properties, -59 when only they were changed, -60 when they
     * name another certificate, -61 for a signing time outside the certificate's validity,
     * -62 for a time-stamp not over this signature value or not validly signed, -63 for a
     * time-stamp whose authority is not trusted. */
    const char* profile;
    /* The time-stamping authority's http:// or https:// address (RFC 3161); read only with
     * "xades-t". */
    const char* timestampUrl;
    /* Version 3.  Called with the request's progress: `done` of `total` bytes (of carried
     * files read or written, of documents parsed and canonicalised, of a download; `total`
     * is 0 when it is not known) in the phase NOTAR_PHASE_*.  It is called on the caller's
     * thread, at most about ten times a second, never from inside a library lock, and once
     * with done == total when a phase with a known total ends.  A non-zero return cancels the
     * request at its next safe point: the request then answers -64 ("Cancelled by the
     * caller") with both strings NULL, having written and kept nothing.  NULL: no progress is
     * reported, and the request runs exactly as without options.  Read by signWithOptions()
     * and verifyWithOptions(). */
    int (*progress)(void* context, uint64_t done, uint64_t total, int phase);
    /* Handed back to progress unchanged; the engine never reads it. */
    void* progressContext;
    /* Version 4.  How an RSA key signs: NULL, "" or "pkcs1" for RSASSA-PKCS1-v1_5 (the
     * default: the output is exactly that of an older engine), "pss" for RSASSA-PSS with the
     * digest of digestAlgorithm, MGF1 with the same digest, a salt as long as the digest and
     * the trailer 0xBC; the method is then
     * http://www.w3.org/2007/05/xmldsig-more#shaN-rsa-MGF1.  Any letter case; another value
     * gives -48 before any dialog.  "pss" needs an RSA certificate key, in the store's files
     * or on a token: with an HMAC password it is refused (-48) before any dialog, and a
     * certificate with an elliptic-curve key is refused (-5) once it is picked.
     * verifySignature() checks every shaN-rsa-MGF1 method (SHA-1, SHA-224, SHA-256, SHA-384,
     * SHA-512, SHA3-224, SHA3-256, SHA3-384, SHA3-512) whatever this field says. */
    const char* signatureScheme;
    /* Version 5, read by validateWithOptions() only.  The report's format: NULL, "" or "xml"
     * for an ETSI TS 119 102-2 ValidationReport (namespace http://uri.etsi.org/19102/v1.4.1#),
     * "json" for the same findings as JSON, "summary" for the lines a person reads; any
     * letter case, another value gives -48. */
    const char* reportFormat;
    /* The time to validate at, an xsd:dateTime with its zone ("2026-12-18T09:30:00Z"); NULL
     * or "" for now.  A signature is then judged as it would have been at that time. */
    const char* validationTime;
    /* A validation policy file (JSON, as share/notar2/default-policy.json documents it);
     * NULL or "" for the built-in default.  A file that cannot be read gives -48, and
     * getErrorMsg() says why. */
    const char* policyFile;
} NOTAR_OPTIONS;

/* Phases of NOTAR_OPTIONS.progress. */
#define NOTAR_PHASE_READING 1   /* reading a document or a file to sign */
#define NOTAR_PHASE_DIGESTING 2 /* canonicalising and digesting what is signed */
#define NOTAR_PHASE_SIGNING 3   /* computing the signature value (a token may be slow) */
#define NOTAR_PHASE_WRITING 4   /* writing the signed document */
#define NOTAR_PHASE_VERIFYING 5 /* checking digests and the signature value */
#define NOTAR_PHASE_FETCHING 6  /* downloading a document, a CRL or a time-stamp */

/* The size of the first version of NOTAR_OPTIONS, the smallest the engine accepts. */
#define NOTAR_OPTIONS_V1_SIZE (offsetof(NOTAR_OPTIONS, digestAlgorithm) + sizeof(const char*))
/* The size of the second version, with profile and timestampUrl. */
#define NOTAR_OPTIONS_V2_SIZE (offsetof(NOTAR_OPTIONS, timestampUrl) + sizeof(const char*))
/* The size of the third version, with progress and progressContext. */
#define NOTAR_OPTIONS_V3_SIZE (offsetof(NOTAR_OPTIONS, progressContext) + sizeof(void*))
/* The size of the fourth version, with signatureScheme. */
#define NOTAR_OPTIONS_V4_SIZE (offsetof(NOTAR_OPTIONS, signatureScheme) + sizeof(const char*))
/* The size of the fifth version, with reportFormat, validationTime and policyFile. */
#define NOTAR_OPTIONS_V5_SIZE (offsetof(NOTAR_OPTIONS, policyFile) + sizeof(const char*))

#ifdef __cplusplus
extern "C" {
#endif

/* Signs what the request names.  A code from -13 to -40 comes with a complete signature in
 * xml: the signature was made, but the certificate checks found a problem.  A certificate
 * whose key is on a token (smart card, USB token) signs on the token once its PIN is given;
 * the token's failures have codes of their own: -49 wrong PIN, -50 PIN locked, -51 token
 * removed, -52 the token refuses the key.  A cancelled PIN prompt gives -3, as a cancelled
 * certificate picker does. */
NOTAR2_API NOTAR_RESULT sign(NOTAR_PROP prop);

/* As sign(), with options; sign() itself is signWithOptions(prop, NULL).  Through this
 * function a certificate with an elliptic-curve key (P-256, P-384, P-521) signs with ECDSA;
 * sign() refuses such keys (-5).  Options the engine does not know, or a malformed record,
 * give -48 with both strings NULL, before any dialog is shown. */
NOTAR2_API NOTAR_RESULT signWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options);

/* Verifies the signature document named by prop.cFileNames.  The third character of the
 * status is '1' when the signature value and every reference verify; a finding of the XAdES
 * checks (-58 to -63) keeps its code but leaves that character as the signature itself
 * deserves. */
NOTAR2_API NOTAR_RESULT verifySignature(NOTAR_PROP prop);

/* As verifySignature(), with options; verifySignature() itself is verifyWithOptions(prop,
 * NULL).  The record is checked as signWithOptions() checks it (-48 with both strings NULL
 * for a malformed record or a value the engine does not know); verification reads only its
 * progress fields.  A cancelled verification answers -64 with both strings NULL. */
NOTAR2_API NOTAR_RESULT verifyWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options);

/* Validates every signature of the document named by prop.cFileNames, as a receiver of
 * signed documents needs it: per signature an indication (TOTAL-PASSED, TOTAL-FAILED or
 * INDETERMINATE) with its sub-indication and reasons, the signature's level, signer, signing
 * time, what each reference covers, its certificate chain and time-stamps.  xml holds the
 * report in the format of options->reportFormat (XML when none; NULL for an XML report of a
 * document without signatures); status and error are those verifyWithOptions() answers for
 * the first signature.  The validation time and policy come from the options. */
NOTAR2_API NOTAR_RESULT validateWithOptions(NOTAR_PROP prop, const NOTAR_OPTIONS* options);

/* Releases a string returned by the engine; NULL is ignored. */
NOTAR2_API void FreeString(char* text);

/* Copies the one-line version text ("Notar 2.0 ...\r\n") into buffer, which must hold
 * NOTAR2_TEXT_BUFFER_SIZE bytes. */
NOTAR2_API void getVersion(char* buffer);

#ifdef __cplusplus
} /* extern "C" */

/* Copies the message of the first failure recorded by the last request into buffer, which
 * must hold NOTAR2_TEXT_BUFFER_SIZE bytes (longer messages are cut), and returns 1.  The
 * message is empty when nothing was recorded.  This one export has C++ linkage. */
NOTAR2_API int getErrorMsg(char* buffer);
#elif defined(__GNUC__)
/* C callers reach the C++-linkage export by its symbol name. */
int getErrorMsg(char* buffer) __asm__("_Z11getErrorMsgPc");
#endif

/* Symbol names and function types for binding the exports at run time. */
#define NOTAR2_SIGN_SYMBOL "sign"
#define NOTAR2_SIGNWITHOPTIONS_SYMBOL "signWithOptions"
#define NOTAR2_VERIFY_SYMBOL "verifySignature"
#define NOTAR2_VERIFYWITHOPTIONS_SYMBOL "verifyWithOptions"
#define NOTAR2_VALIDATEWITHOPTIONS_SYMBOL "validateWithOptions"
#define NOTAR2_FREESTRING_SYMBOL "FreeString"
#define NOTAR2_GETVERSION_SYMBOL "getVersion"
#define NOTAR2_GETERRORMSG_SYMBOL "_Z11getErrorMsgPc"

typedef NOTAR_RESULT (*NOTAR2_SIGN_FN)(NOTAR_PROP);
typedef NOTAR_RESULT (*NOTAR2_SIGNWITHOPTIONS_FN)(NOTAR_PROP, const NOTAR_OPTIONS*);
typedef NOTAR_RESULT (*NOTAR2_VERIFY_FN)(NOTAR_PROP);
typedef NOTAR_RESULT (*NOTAR2_VERIFYWITHOPTIONS_FN)(NOTAR_PROP, const NOTAR_OPTIONS*);
typedef NOTAR_RESULT (*NOTAR2_VALIDATEWITHOPTIONS_FN)(NOTAR_PROP, const NOTAR_OPTIONS*);
typedef void (*NOTAR2_FREESTRING_FN)(char*);
typedef void (*NOTAR2_GETVERSION_FN)(char*);
typedef int (*NOTAR2_GETERRORMSG_FN)(char*);

#endif /* NOTAR2_H */
