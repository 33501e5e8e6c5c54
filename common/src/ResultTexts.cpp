/*
 * Maps the engine's result codes to English texts through one constant table and a linear search.
 * The test for certificate check codes works on the number alone and does not consult the table,
 * so a code can be in that range whatever its text says, as -13 is. Neither function keeps state.
 */
#include "notar2/ResultTexts.h"

#include <algorithm>
#include <iterator>

namespace notar2 {
namespace {

// The text points to a string literal, so a row owns nothing and the whole table can be constexpr.
struct CodeText {
    int code;
    const char* text;
};

// The search takes the first row that matches, so the order of the rows is free, but a second row
// for the same code would not be found. Numbers may be skipped: -41 has no row and gives "None",
// while 0 has one and gives "Unknown Error". The text of -37 contains a line break, which a caller
// that shows one line per result has to allow for.
constexpr CodeText kTexts[] = {
    {0, "Unknown Error"},
    {-1, "Error during initialisation of Xerces"},
    {-2, "Error acquiring DSS Crypto Service Provider"},
    {-3, "User did not choose certificate"},
    {-4, "Can't acquire private key of certificate"},
    {-5, "Error obtaining private (AT_SIGNATURE or AT_KEYEXCHANGE) key from windows RSA provider"},
    {-6, "Errors during signing process"},
    {-7, "An error occured during parsing XML file or file can not be found"},
    {-8, "A DOM error occured during parsing"},
    {-9, "Could not find <Signature> node"},
    {-10, "An error occured during signature verification"},
    {-11, "Error acquiring RSA Crypto Service Provider"},
    {-12, "Signature is not valid"},
    {-13, "Can't find function in DLL"},
    {-14, "A new certificate could not be created."},
    {-15, "The chain could not be created."},
    {-16, "Certificate or one of the certificates in the certificate chain is not time-valid."},
    {-17, "Certificates in the chain are not properly time-nested."},
    {-18,
     "Certificate or one of the certificates in the certificate chain does not have a valid "
     "signature."},
    {-19, "The certificate or certificate chain is not valid in its proposed usage."},
    {-20, "The certificate or certificate chain is based on an untrusted root."},
    {-21,
     "One of the certificates in the chain was issued by a certification authority that the "
     "original certificate had certified."},
    {-22, "The certificate chain is not complete."},
    {-23, "A CTL used to create this chain was not time-valid."},
    {-24, "A CTL used to create this chain did not have a valid signature."},
    {-25, "A CTL used to create this chain is not valid for this usage."},
    {-26, "Unknown error during chain check."},
    {-27, "The CA store could not be opened."},
    {-28, "The ROOT store could not be opened."},
    {-29, "Could not find issuer certificate."},
    {-30,
     "Trust for this certificate or one of the certificates in the certificate chain has been "
     "revoked."},
    {-31,
     "The revocation status of the certificate or one of the certificates in the certificate chain "
     "is unknown."},
    {-32, "Unknown error during CRL check"},
    {-33, "Can not import CRL into store."},
    {-34, "Certificate does not have CRL URL property."},
    {-35, "Cannot decode CRL URL."},
    {-36, "Cannot import CRL from downloaded file."},
    {-37,
     "Could not find issuer certificate.\nPlease install root certificate into 'Intermediate "
     "Certification Authorities' or 'Trusted Root Certification Authorities' store."},
    {-38, "Could not get CRL from store."},
    {-39, "There is no Internet connection."},
    {-40, "An error occured during downloading a file."},
    {-42, "The MY store could not be opened."},
    {-43, "HMAC Password missing."},
    {-44, "Invalid parameter(s)."},
    {-45, "Detached signature can't sign root node."},
    {-46, "Invalid signature type."},
    {-47,
     "You have to specify xmlNodePaths parameter if signature type is not DETACHED and you are "
     "signing an XMl file."},
    {-48, "Unsupported signing option"},
    {-49, "Wrong PIN"},
    {-50, "The PIN is locked"},
    {-51, "The token was removed"},
    {-52, "The token refuses to sign with this key"},
    {-53, "XAdES needs a certificate key"},
    {-54, "XAdES-T needs the address of a time-stamping authority"},
    {-55, "The time-stamping authority could not be reached"},
    {-56, "The time-stamping authority's answer is not valid"},
    {-57, "The time-stamping authority is not trusted"},
    {-58, "The XAdES signed properties are not signed"},
    {-59, "The XAdES signed properties were changed"},
    {-60, "The XAdES signing certificate is not the signer's"},
    {-61, "The XAdES signing time lies outside the certificate's validity"},
    {-62, "The signature time-stamp is not valid"},
    {-63, "The signature time-stamp's authority is not trusted"},
    {-64, "Cancelled by the caller"},
};

}  // namespace

// Accepts any number. The result is a string of its own, so the caller may keep or change it
// without touching the table.
std::string codeText(int code) {
    const auto found = std::find_if(std::begin(kTexts), std::end(kTexts),
                                    [code](const CodeText& row) { return row.code == code; });
    // The end of the table must be ruled out before found is dereferenced, since there is no row
    // behind it.
    return found != std::end(kTexts) ? found->text : "None";
}

// Both ends belong to the range: -13 and -40 give true, while -12, an invalid signature, and -42,
// a store that could not be opened, give false. A certificate check given a code outside these
// bounds would need this condition widened, as adding its row to the table does not change the
// answer here.
bool isCertificateCheckCode(int code) { return code <= -13 && code >= -40; }

}  // namespace notar2
