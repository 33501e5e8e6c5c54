#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "mime/MimeTypes.h"

namespace notar2 {
namespace {

TEST(MimeTypesTest, TableHasUniqueLowerCaseExtensionsInOrder) {
    const auto& table = mimeTable();
    ASSERT_EQ(table.size(), 160u);
    std::set<std::string_view> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto ext = table[i].extension;
        EXPECT_FALSE(ext.empty());
        EXPECT_EQ(ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string_view::npos)
            << ext;
        EXPECT_TRUE(seen.insert(ext).second) << "twice: " << ext;
        if (i > 0) {
            EXPECT_LT(table[i - 1].extension, ext);
        }
    }
}

struct MimeCase {
    const char* fileName;
    const char* type;
};

void PrintTo(const MimeCase& c, std::ostream* os) { *os << '"' << c.fileName << '"'; }

class MimeTypeLookupTest : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypeLookupTest, FindsType) {
    EXPECT_EQ(getMimeType(GetParam().fileName), GetParam().type) << GetParam().fileName;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MimeTypeLookupTest,
    ::testing::Values(
        // the extension is lower-cased before the lookup
        MimeCase{"C:\\docs\\Report.PDF", "application/pdf"},
        MimeCase{"/home/user/Report.Pdf", "application/pdf"},
        // only the text after the last dot counts
        MimeCase{"archive.tar.gz", "application/x-gzip"},
        // a trailing dot leaves an empty extension
        MimeCase{"notes.", "Unknown"},
        // a name without a dot is looked up whole
        MimeCase{"pdf", "application/pdf"}, MimeCase{"/home/user/pdf", "Unknown"},
        MimeCase{"README", "Unknown"},
        // a dot in a folder name but none in the file name
        MimeCase{"C:\\my.dir\\readme", "Unknown"}, MimeCase{"/srv/my.dir/readme", "Unknown"},
        // rows from across the table, the three upper-case types among them
        MimeCase{"data.cpio", "application/x-cpio"}, MimeCase{"data.xml", "text/xml"},
        MimeCase{"setup.exe", "application/octet-stream"}, MimeCase{"part.stl", "application/SLA"},
        MimeCase{"part.STEP", "application/STEP"}, MimeCase{"call.tsi", "audio/TSP-audio"},
        MimeCase{"a.ai", "application/postscript"}, MimeCase{"prog.F90", "text/plain"},
        MimeCase{"f", "text/plain"}, MimeCase{"clip.movie", "video/x-sgi-movie"},
        MimeCase{"talk.ice", "x-conference/x-cooltalk"}, MimeCase{"mime.mime", "www/mime"},
        MimeCase{"song.mpga", "audio/mpeg"}, MimeCase{"sheet.xlw", "application/vnd.ms-excel"},
        MimeCase{"pack.zip", "application/zip"},
        // not in the table, or not ASCII
        MimeCase{"photo.webp", "Unknown"},
        MimeCase{"r\xC3\xA9sum\xC3\xA9.P\xC3\x84"
                 "F",
                 "Unknown"},
        MimeCase{"", "Unknown"}),
    [](const ::testing::TestParamInfo<MimeCase>& row) {
        std::string name = "row" + std::to_string(row.index) + "_";
        for (const char* p = row.param.fileName; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(FileExtensionTest, TextAfterTheLastDot) {
    EXPECT_EQ(getFileExtension("a.b.c"), "c");
    EXPECT_EQ(getFileExtension("noext"), "noext");
    EXPECT_EQ(getFileExtension("dir.x/file"), "x/file");
    EXPECT_EQ(getFileExtension("trailing."), "");
    EXPECT_EQ(getFileExtension(".hidden"), "hidden");
}

}  // namespace
}  // namespace notar2
