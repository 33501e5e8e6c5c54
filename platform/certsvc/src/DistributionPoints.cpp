// Decoding of the CRL distribution points extension into one caller-freed block.
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LastError.h"
#include "OpenSslHandles.h"
#include "notar2/certsvc.h"

using namespace notar2::certsvc;

namespace {

// hasText keeps an empty text apart from no text: the first becomes a pointer to a lone
// terminator, the second a null pointer.
struct DecodedName {
    uint32_t choice;
    bool hasText;
    std::string text;
};

// names is filled only for a point with a full name; for the other two choices it stays empty.
struct DecodedPoint {
    uint32_t choice;
    std::vector<DecodedName> names;
};

uint32_t altNameChoice(int type) {
    switch (type) {
        case GEN_OTHERNAME:
            return CERT_ALT_NAME_OTHER_NAME;
        case GEN_EMAIL:
            return CERT_ALT_NAME_RFC822_NAME;
        case GEN_DNS:
            return CERT_ALT_NAME_DNS_NAME;
        case GEN_DIRNAME:
            return CERT_ALT_NAME_DIRECTORY_NAME;
        case GEN_URI:
            return CERT_ALT_NAME_URL;
        case GEN_IPADD:
            return CERT_ALT_NAME_IP_ADDRESS;
        default:
            // The remaining OpenSSL types count from 0 and the choices from 1, so GEN_RID, which
            // is 8, becomes 9.
            return static_cast<uint32_t>(type) + 1;
    }
}

DecodedName decodeName(const GENERAL_NAME* name) {
    DecodedName decoded{altNameChoice(name->type), false, {}};
    // The value is a union, and d.ia5 is the valid member just for these three types. Other names
    // keep their choice but carry no text.
    if (name->type == GEN_URI || name->type == GEN_DNS || name->type == GEN_EMAIL) {
        const ASN1_IA5STRING* text = name->d.ia5;
        decoded.hasText = true;
        // Copied by length, because an ASN.1 string need not end in a NUL.
        decoded.text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                            static_cast<std::size_t>(ASN1_STRING_length(text)));
    }
    return decoded;
}

std::vector<DecodedPoint> decodePoints(const CRL_DIST_POINTS* points) {
    std::vector<DecodedPoint> decoded;
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        DecodedPoint out{CRL_DIST_POINT_NO_NAME, {}};
        // Type 0 selects the full name in the union; otherwise it holds a name relative to the
        // issuer, which is reported by its choice alone.
        if (point->distpoint != nullptr && point->distpoint->type == 0) {
            out.choice = CRL_DIST_POINT_FULL_NAME;
            const GENERAL_NAMES* names = point->distpoint->name.fullname;
            for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
                out.names.push_back(decodeName(sk_GENERAL_NAME_value(names, j)));
            }
        } else if (point->distpoint != nullptr) {
            out.choice = CRL_DIST_POINT_ISSUER_RDN_NAME;
        }
        decoded.push_back(std::move(out));
    }
    return decoded;
}

std::size_t alignUp(std::size_t n) {
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    // Rounds up to a multiple of the alignment. With an alignment of 16, 20 becomes 35 / 16 * 16 =
    // 32, while 0 and 16 stay as they are.
    return (n + kAlign - 1) / kAlign * kAlign;
}

// The structures first, then the entries, then the texts, all in one block.
std::size_t blockSize(const std::vector<DecodedPoint>& points) {
    // The sum must mirror the cursor steps in fillBlock exactly: a change to the layout in one has
    // to be made in the other, or the texts would run past the block.
    std::size_t size =
        alignUp(sizeof(CRL_DIST_POINTS_INFO)) + alignUp(points.size() * sizeof(CRL_DIST_POINT));
    for (const auto& point : points) {
        size += alignUp(point.names.size() * sizeof(CERT_ALT_NAME_ENTRY));
        for (const auto& name : point.names) {
            // Texts come last and are not aligned, as characters need no alignment. A URL of 10
            // characters takes 11 bytes with its terminator.
            size += name.hasText ? name.text.size() + 1 : 0;
        }
    }
    return size;
}

// Needs a block of at least blockSize(points) bytes, aligned for any type. The first loop lays out
// the entry arrays of all points; only then does the cursor stand where the texts begin, so the
// second loop fills entries and texts together.
void fillBlock(const std::vector<DecodedPoint>& points, unsigned char* block) {
    auto* info = reinterpret_cast<CRL_DIST_POINTS_INFO*>(block);
    unsigned char* cursor = block + alignUp(sizeof(CRL_DIST_POINTS_INFO));
    info->cDistPoint = static_cast<uint32_t>(points.size());
    info->rgDistPoint = points.empty() ? nullptr : reinterpret_cast<CRL_DIST_POINT*>(cursor);
    cursor += alignUp(points.size() * sizeof(CRL_DIST_POINT));

    // Remembers where each point's entries start, for the second loop; a point without names has a
    // null here that is never followed.
    std::vector<CERT_ALT_NAME_ENTRY*> entries;
    for (std::size_t i = 0; i < points.size(); ++i) {
        CRL_DIST_POINT& out = info->rgDistPoint[i];
        out.DistPointName.dwDistPointNameChoice = points[i].choice;
        out.DistPointName.FullName.cAltEntry = static_cast<uint32_t>(points[i].names.size());
        out.DistPointName.FullName.rgAltEntry =
            points[i].names.empty() ? nullptr : reinterpret_cast<CERT_ALT_NAME_ENTRY*>(cursor);
        entries.push_back(out.DistPointName.FullName.rgAltEntry);
        cursor += alignUp(points[i].names.size() * sizeof(CERT_ALT_NAME_ENTRY));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = 0; j < points[i].names.size(); ++j) {
            const DecodedName& name = points[i].names[j];
            entries[i][j].dwAltNameChoice = name.choice;
            // Set explicitly because a caller's own buffer, unlike the calloc block, may hold old
            // bytes.
            entries[i][j].pszURL = nullptr;
            if (name.hasText) {
                std::memcpy(cursor, name.text.c_str(), name.text.size() + 1);
                entries[i][j].pszURL = reinterpret_cast<const char*>(cursor);
                cursor += name.text.size() + 1;
            }
        }
    }
}

// structType is either a small number cast to a pointer or a real string. The comparison with
// 0xFFFF comes before strcmp so that a number, or null, is never read as text.
bool isDistributionPoints(const char* structType) {
    return structType == X509_CRL_DIST_POINTS ||
           (reinterpret_cast<uintptr_t>(structType) > 0xFFFF &&
            std::strcmp(structType, szOID_CRL_DIST_POINTS) == 0);
}

}  // namespace

extern "C" {

// Decodes first and then delivers in one of two ways: into a block allocated here, or into the
// caller's buffer after the usual size query.
int CryptDecodeObjectEx(uint32_t, const char* structType, const unsigned char* encoded,
                        uint32_t length, uint32_t flags, void*, void* structInfo,
                        uint32_t* structInfoSize) {
    if (!isDistributionPoints(structType) || encoded == nullptr) {
        return fail(E_INVALIDARG);
    }
    const unsigned char* cursor = encoded;
    DistPointsPtr points(d2i_CRL_DIST_POINTS(nullptr, &cursor, static_cast<long>(length)));
    // The decoder moves cursor past what it read, so bytes left over after the extension are
    // refused.
    if (!points || cursor != encoded + length) {
        return fail(CRYPT_E_ASN1_BADTAG);
    }
    const std::vector<DecodedPoint> decoded = decodePoints(points.get());
    const std::size_t size = blockSize(decoded);

    if ((flags & CRYPT_DECODE_ALLOC_FLAG) != 0) {
        // With the allocation flag, structInfo is the address of a pointer that receives the
        // block. All inner pointers lead into that block, so a single LocalFree releases
        // everything.
        if (structInfo == nullptr) {
            return fail(E_INVALIDARG);
        }
        auto* block = static_cast<unsigned char*>(std::calloc(1, size));
        if (block == nullptr) {
            return fail(E_OUTOFMEMORY);
        }
        fillBlock(decoded, block);
        *static_cast<void**>(structInfo) = block;
        if (structInfoSize != nullptr) {
            *structInfoSize = static_cast<uint32_t>(size);
        }
        return 1;
    }
    if (structInfoSize == nullptr) {
        return fail(E_INVALIDARG);
    }
    // The caller's size is read before it is overwritten with the needed one. With 64 given and
    // 200 needed, the call fails but leaves 200 behind for the next try.
    const uint32_t available = *structInfoSize;
    *structInfoSize = static_cast<uint32_t>(size);
    if (structInfo == nullptr) {
        return 1;
    }
    if (available < size) {
        return fail(E_INVALIDARG);
    }
    fillBlock(decoded, static_cast<unsigned char*>(structInfo));
    return 1;
}

void* LocalFree(void* block) {
    std::free(block);
    return nullptr;
}

}  // extern "C"
