/*
 * Maps a file name to a MIME type by binary search in a table fixed at compile time. A name goes
 * through getFileExtension, has its ASCII capitals folded to lower case, and is then looked up
 * with std::lower_bound. The search is right only while the table stays sorted, so a compile-time
 * check guards the order and the build fails if an edit breaks it. Nothing here changes at run
 * time, so calls share only constant data and may come in any order.
 */
#include "mime/MimeTypes.h"

#include <algorithm>

namespace notar2 {
namespace {

// A new row goes in at its sorted place, and kMimeTableSize grows with it. Too many rows do not
// compile, and a missing one leaves an empty last entry, which fails the order check because "zip"
// is not less than "". Write extensions in lower case: the key is folded before the search, so a
// row with a capital could never match. A prefix sorts before the longer word, as "f" before
// "f90".
constexpr std::array<MimeEntry, kMimeTableSize> kTable{{
    {"ai", "application/postscript"},
    {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"asc", "text/plain"},
    {"au", "audio/basic"},
    {"avi", "video/x-msvideo"},
    {"bcpio", "application/x-bcpio"},
    {"bin", "application/octet-stream"},
    {"c", "text/plain"},
    {"cc", "text/plain"},
    {"ccad", "application/clariscad"},
    {"cdf", "application/x-netcdf"},
    {"class", "application/octet-stream"},
    {"cpio", "application/x-cpio"},
    {"cpt", "application/mac-compactpro"},
    {"csh", "application/x-csh"},
    {"css", "text/css"},
    {"dcr", "application/x-director"},
    {"dir", "application/x-director"},
    {"dms", "application/octet-stream"},
    {"doc", "application/msword"},
    {"drw", "application/drafting"},
    {"dvi", "application/x-dvi"},
    {"dwg", "application/acad"},
    {"dxf", "application/dxf"},
    {"dxr", "application/x-director"},
    {"eps", "application/postscript"},
    {"etx", "text/x-setext"},
    {"exe", "application/octet-stream"},
    {"ez", "application/andrew-inset"},
    {"f", "text/plain"},
    {"f90", "text/plain"},
    {"fli", "video/x-fli"},
    {"gif", "image/gif"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/x-gzip"},
    {"h", "text/plain"},
    {"hdf", "application/x-hdf"},
    {"hh", "text/plain"},
    {"hqx", "application/mac-binhex40"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ice", "x-conference/x-cooltalk"},
    {"ief", "image/ief"},
    {"iges", "model/iges"},
    {"igs", "model/iges"},
    {"ips", "application/x-ipscript"},
    {"ipx", "application/x-ipix"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/x-javascript"},
    {"kar", "audio/midi"},
    {"latex", "application/x-latex"},
    {"lha", "application/octet-stream"},
    {"lsp", "application/x-lisp"},
    {"lzh", "application/octet-stream"},
    {"m", "text/plain"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"mesh", "model/mesh"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mif", "application/vnd.mif"},
    {"mime", "www/mime"},
    {"mov", "video/quicktime"},
    {"movie", "video/x-sgi-movie"},
    {"mp2", "audio/mpeg"},
    {"mp3", "audio/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpga", "audio/mpeg"},
    {"ms", "application/x-troff-ms"},
    {"msh", "model/mesh"},
    {"nc", "application/x-netcdf"},
    {"oda", "application/oda"},
    {"pbm", "image/x-portable-bitmap"},
    {"pdb", "chemical/x-pdb"},
    {"pdf", "application/pdf"},
    {"pgm", "image/x-portable-graymap"},
    {"pgn", "application/x-chess-pgn"},
    {"png", "image/png"},
    {"pnm", "image/x-portable-anymap"},
    {"pot", "application/mspowerpoint"},
    {"ppm", "image/x-portable-pixmap"},
    {"pps", "application/mspowerpoint"},
    {"ppt", "application/mspowerpoint"},
    {"ppz", "application/mspowerpoint"},
    {"pre", "application/x-freelance"},
    {"prt", "application/pro_eng"},
    {"ps", "application/postscript"},
    {"qt", "video/quicktime"},
    {"ra", "audio/x-realaudio"},
    {"ram", "audio/x-pn-realaudio"},
    {"ras", "image/cmu-raster"},
    {"rgb", "image/x-rgb"},
    {"rm", "audio/x-pn-realaudio"},
    {"roff", "application/x-troff"},
    {"rpm", "audio/x-pn-realaudio-plugin"},
    {"rtf", "text/rtf"},
    {"rtx", "text/richtext"},
    {"scm", "application/x-lotusscreencam"},
    {"set", "application/set"},
    {"sgm", "text/sgml"},
    {"sgml", "text/sgml"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"silo", "model/mesh"},
    {"sit", "application/x-stuffit"},
    {"skd", "application/x-koan"},
    {"skm", "application/x-koan"},
    {"skp", "application/x-koan"},
    {"skt", "application/x-koan"},
    {"smi", "application/smil"},
    {"smil", "application/smil"},
    {"snd", "audio/basic"},
    {"sol", "application/solids"},
    {"spl", "application/x-futuresplash"},
    {"src", "application/x-wais-source"},
    {"step", "application/STEP"},
    {"stl", "application/SLA"},
    {"stp", "application/STEP"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"swf", "application/x-shockwave-flash"},
    {"t", "application/x-troff"},
    {"tar", "application/x-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "application/x-tex"},
    {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tr", "application/x-troff"},
    {"tsi", "audio/TSP-audio"},
    {"tsp", "application/dsptype"},
    {"tsv", "text/tab-separated-values"},
    {"txt", "text/plain"},
    {"unv", "application/i-deas"},
    {"ustar", "application/x-ustar"},
    {"vcd", "application/x-cdlink"},
    {"vda", "application/vda"},
    {"viv", "video/vnd.vivo"},
    {"vivo", "video/vnd.vivo"},
    {"vrml", "model/vrml"},
    {"wav", "audio/x-wav"},
    {"wrl", "model/vrml"},
    {"xbm", "image/x-xbitmap"},
    {"xlc", "application/vnd.ms-excel"},
    {"xll", "application/vnd.ms-excel"},
    {"xlm", "application/vnd.ms-excel"},
    {"xls", "application/vnd.ms-excel"},
    {"xlw", "application/vnd.ms-excel"},
    {"xml", "text/xml"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"xyz", "chemical/x-pdb"},
    {"zip", "application/zip"},
}};

// Compares each entry with the one before it, which is enough because the order is transitive. It
// has to be constexpr for the static_assert below to run it.
constexpr bool isSortedAndUnique() {
    for (std::size_t i = 1; i < kTable.size(); ++i) {
        // Negating a strict "less than" rejects equal neighbours as well as reversed ones, so a
        // duplicate extension also stops the build.
        if (!(kTable[i - 1].extension < kTable[i].extension)) {
            return false;
        }
    }
    return true;
}
static_assert(isSortedAndUnique(), "the lookup is a binary search");

}  // namespace

// Returns a reference to the constant itself, not a copy; it and the string literals its views
// point to last as long as the program's static data.
const std::array<MimeEntry, kMimeTableSize>& mimeTable() { return kTable; }

// Takes "a.tar.gz" to "gz" and ".pdf" to "pdf". A name ending in a dot gives an empty string,
// since substr may start at the very end. The case is kept; folding is left to getMimeType.
std::string getFileExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// Because a name without a dot is its own extension, a file called just "doc" gets
// application/msword, while "README" is searched as "readme" and gives "Unknown".
std::string getMimeType(std::string_view fileName) {
    std::string extension = getFileExtension(fileName);
    // Only ASCII letters are folded: every extension in the table is ASCII, so a name with
    // other characters cannot match whatever their case.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        // Plain arithmetic keeps the result independent of the locale, and bytes outside A to Z
        // pass through unchanged. "PDF" becomes "pdf".
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // Finds the first entry that is not less than the key, in about eight comparisons for 160
    // entries. The comparison must follow the same byte order as isSortedAndUnique.
    const auto found = std::lower_bound(
        kTable.begin(), kTable.end(), extension,
        [](const MimeEntry& entry, const std::string& key) { return entry.extension < key; });
    // The search gives a position, not a match: "jpf" lands on "jpg", and "zzz" on the end. The
    // end must be ruled out before the entry is read, and the equality test then turns away near
    // misses. An empty extension lands on "ai" and fails here too.
    if (found != kTable.end() && found->extension == extension) {
        return std::string(found->type);
    }
    // This is not in the type/subtype form of the table's values, so a caller that needs a real
    // MIME type has to test for it.
    return "Unknown";
}

}  // namespace notar2
