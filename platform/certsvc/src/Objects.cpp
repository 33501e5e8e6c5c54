/*
 * Wraps an OpenSSL certificate or CRL in a counted heap object that also holds the plain C context
 * callers see. The constructors encode the object to DER, then fill the context with pointers into
 * the wrapper's own members, so these must stay unchanged and in place for as long as the wrapper
 * lives. Each context points back to its wrapper through pObject. retain and release manage the
 * lifetime, and the last release deletes the wrapper with everything its context points to.
 */
#include "Objects.h"

#include <openssl/objects.h>

namespace notar2::certsvc {
namespace {

std::string dottedOid(const ASN1_OBJECT* object) {
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Gives the magnitude with the highest byte first and no leading zeros: serial 161, stored in DER
// as 00 A1, becomes the single byte A1.
Bytes serialBytes(X509* x509) {
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x509), nullptr);
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    BN_free(number);
    // Zero has no bytes in this form, so it is written as one zero byte and SerialNumber is never
    // empty.
    if (bytes.empty()) {
        bytes.push_back(0);
    }
    return bytes;
}

void fillInfo(CertObject& object) {
    X509* x509 = object.x509.get();
    object.serial = serialBytes(x509);
    object.info.SerialNumber = {static_cast<uint32_t>(object.serial.size()), object.serial.data()};
    object.info.NotBefore = toUnixTime(X509_get0_notBefore(x509));
    object.info.NotAfter = toUnixTime(X509_get0_notAfter(x509));

    const int count = X509_get_ext_count(x509);
    // First pass: copies every OID and value. Growth moves the strings, and short ones hold their
    // characters inside themselves, so a c_str taken here could be left dangling.
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_get_ext(x509, i);
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        object.extensionOids.push_back(dottedOid(X509_EXTENSION_get_object(extension)));
        object.extensionValues.emplace_back(value->data, value->data + value->length);
    }
    // Pointers into the vectors are taken only once they no longer grow.
    for (std::size_t i = 0; i < object.extensionOids.size(); ++i) {
        Bytes& value = object.extensionValues[i];
        // Index i is the same in both vectors and in the certificate, so the critical flag is
        // fetched again by position.
        object.extensions.push_back(
            {object.extensionOids[i].c_str(),
             X509_EXTENSION_get_critical(X509_get_ext(x509, static_cast<int>(i))),
             {static_cast<uint32_t>(value.size()), value.data()}});
    }
    object.info.cExtension = static_cast<uint32_t>(object.extensions.size());
    object.info.rgExtension = object.extensions.empty() ? nullptr : object.extensions.data();
}

}  // namespace

// Takes over x509 in every case; when null is returned, the certificate is freed with the
// parameter unless others hold it.
CertObject* newCertObject(X509Ptr x509, std::string file) {
    if (!x509) {
        return nullptr;
    }
    auto* object = new CertObject;
    object->der = toDer(x509.get());
    // Nothing can be offered to callers without the encoding, so a certificate that cannot be
    // encoded gets no object.
    if (object->der.empty()) {
        delete object;
        return nullptr;
    }
    object->x509 = std::move(x509);
    object->file = std::move(file);
    fillInfo(*object);
    object->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    object->context.pbCertEncoded = object->der.data();
    object->context.cbCertEncoded = static_cast<uint32_t>(object->der.size());
    object->context.pCertInfo = &object->info;
    object->context.pObject = object;
    return object;
}

CrlObject* newCrlObject(X509CrlPtr crl, std::string file) {
    if (!crl) {
        return nullptr;
    }
    auto* object = new CrlObject;
    object->der = toDer(crl.get());
    if (object->der.empty()) {
        delete object;
        return nullptr;
    }
    object->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    object->context.pbCrlEncoded = object->der.data();
    object->context.cbCrlEncoded = static_cast<uint32_t>(object->der.size());
    // The times are read before crl is moved into the object below, after which the local pointer
    // is null. NextUpdate is optional in a CRL and becomes 0 when missing.
    object->context.ThisUpdate = toUnixTime(X509_CRL_get0_lastUpdate(crl.get()));
    object->context.NextUpdate = toUnixTime(X509_CRL_get0_nextUpdate(crl.get()));
    object->context.pObject = object;
    object->crl = std::move(crl);
    object->file = std::move(file);
    return object;
}

CertObject* retain(CertObject* object) {
    if (object != nullptr) {
        // Relaxed order is enough, as the caller must already hold a reference that keeps the
        // object alive.
        object->references.fetch_add(1, std::memory_order_relaxed);
    }
    return object;
}

void release(CertObject* object) {
    // fetch_sub returns the count before the subtraction. If two threads drop the last two
    // references, one sees 2 and the other 1, and only the latter deletes. The acquire-release
    // order lets it see what the other did to the object before letting go.
    if (object != nullptr && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object;
    }
}

CrlObject* retain(CrlObject* object) {
    if (object != nullptr) {
        object->references.fetch_add(1, std::memory_order_relaxed);
    }
    return object;
}

void release(CrlObject* object) {
    if (object != nullptr && object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object;
    }
}

// Hashes the whole DER encoding, signature included, so certificates that differ in any field get
// different inputs.
Bytes thumbprint(const CertObject& object) { return sha1(object.der); }

}  // namespace notar2::certsvc
