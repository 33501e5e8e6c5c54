// Names and URIs of the verdicts, and the times they speak of.
#include <gtest/gtest.h>

#include "validation/Indications.h"
#include "validation/UtcTime.h"

namespace notar2::validation {
namespace {

// Checks that verdict names can be turned back into the values they came from, that verdicts map
// to fixed ETSI URIs, and that ISO 8601 text converts to seconds since 1970 and back. Reading a
// name or a time gives an optional, so unknown text yields nullopt instead of a default verdict or
// instant.
TEST(IndicationsTest, NamesAndUrisGoBothWays) {
    EXPECT_EQ(uriOf(Indication::TotalPassed), "urn:etsi:019102:mainindication:total-passed");
    EXPECT_EQ(uriOf(Indication::TotalFailed), "urn:etsi:019102:mainindication:total-failed");
    EXPECT_EQ(uriOf(Indication::Indeterminate), "urn:etsi:019102:mainindication:indeterminate");
    EXPECT_EQ(uriOf(SubIndication::CryptoConstraintsFailureNoPoe),
              "urn:etsi:019102:subindication:CRYPTO_CONSTRAINTS_FAILURE_NO_POE");
    EXPECT_EQ(uriOf(SubIndication::None), "");
    for (const Indication i :
         {Indication::TotalPassed, Indication::TotalFailed, Indication::Indeterminate}) {
        EXPECT_EQ(indicationNamed(nameOf(i)), i);
    }
    // The cast from int works only while the enumerators from FormatFailure to SignedDataNotFound
    // have consecutive values. None lies outside the loop because the empty text is expected to
    // name nothing.
    for (int i = static_cast<int>(SubIndication::FormatFailure);
         i <= static_cast<int>(SubIndication::SignedDataNotFound); ++i) {
        const auto sub = static_cast<SubIndication>(i);
        ASSERT_FALSE(nameOf(sub).empty()) << i;
        EXPECT_EQ(subIndicationNamed(nameOf(sub)), sub);
    }
    EXPECT_EQ(subIndicationNamed(""), std::nullopt);
    EXPECT_EQ(indicationNamed("PASSED"), std::nullopt);
}

TEST(IndicationsTest, TimesAreReadWithTheirZone) {
    struct Case {
        const char* text;
        std::optional<UtcSeconds> seconds;
    };
    // The first three rows are one instant: 20805 days of 86400 seconds plus 34200 for 09:30 make
    // 1797586200. The offset is subtracted and the fraction dropped.
    const Case cases[] = {
        {"2026-12-18T09:30:00Z", 1797586200},
        {"2026-12-18T10:30:00+01:00", 1797586200},
        {"2026-12-18T09:30:00.123Z", 1797586200},
        {"2026-12-18", 1797552000},
        {"2026-12-18T09:30:00", std::nullopt},  // no zone: whose time?
        {"2026-13-18T09:30:00Z", std::nullopt},
        {"2026-12-18T09:30Z", std::nullopt},
        {"2026-12-18T09:30:00.Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseIsoTime(c.text), c.seconds) << c.text;
    }
    EXPECT_EQ(isoTime(1797586200), "2026-12-18T09:30:00Z");
}

}  // namespace
}  // namespace notar2::validation
