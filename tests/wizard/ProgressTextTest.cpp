// The texts under the progress page's pie: the percentage when the engine knows the total,
// the bytes so far when it does not, and the phase's name.
#include <gtest/gtest.h>

#include <QLocale>

#include <cstdint>

#include "Notar2.h"
#include "status/ProgressText.h"

namespace notar2::wizard::test {
namespace {

TEST(ProgressText, ShowsThePercentageOrTheBytesAndThePhase) {
    struct Case {
        uint64_t done;
        uint64_t total;
        int phase;
        const char* amount;
        const char* name;  // the phase as shown
    };
    const Case kCases[] = {
        {0, 0, 0, "", ""},  // nothing reported yet
        {0, 1000, NOTAR_PHASE_READING, "0%", "Reading"},
        {999, 1000, NOTAR_PHASE_DIGESTING, "99%", "Digesting"},  // 100% only when done
        {1000, 1000, NOTAR_PHASE_SIGNING, "100%", "Signing"},
        {1500, 1000, NOTAR_PHASE_WRITING, "100%", "Writing"},
        {157286400, 314572800, NOTAR_PHASE_VERIFYING, "50%", "Verifying"},
        {UINT64_MAX / 3, UINT64_MAX, NOTAR_PHASE_READING, "33%", "Reading"},  // no overflow
        {1572864, 0, NOTAR_PHASE_FETCHING, "1.5 MB", "Fetching"},
        {512, 0, NOTAR_PHASE_FETCHING, "512 bytes", "Fetching"},
        {42, 100, 99, "42%", ""},  // a phase of a newer engine has no name here
    };
    QLocale::setDefault(QLocale::c());
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const ProgressText text = progressText(c.done, c.total, c.phase);
        EXPECT_EQ(text.amount.toStdString(), c.amount);
        EXPECT_EQ(text.phase.toStdString(), c.name);
    }
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace notar2::wizard::test
