/*
 * Turns the engine's raw byte counts and phase number into the two short texts for the progress
 * page. Phase 0 gives empty texts, an unknown total gives a byte count, and a known total gives a
 * percentage. It keeps no state, so each report is formatted on its own.
 */
#include "ProgressText.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <limits>

#include "Notar2.h"

namespace notar2::wizard {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("ProgressText", text); }

QString phaseName(int phase) {
    switch (phase) {
        case NOTAR_PHASE_READING:
            return tr("Reading");
        case NOTAR_PHASE_DIGESTING:
            return tr("Digesting");
        case NOTAR_PHASE_SIGNING:
            return tr("Signing");
        case NOTAR_PHASE_WRITING:
            return tr("Writing");
        case NOTAR_PHASE_VERIFYING:
            return tr("Verifying");
        case NOTAR_PHASE_FETCHING:
            return tr("Fetching");
        default:
            return {};
    }
}

}  // namespace

ProgressText progressText(uint64_t done, uint64_t total, int phase) {
    if (phase == 0) {
        return {};
    }
    if (total == 0) {
        // A count above the signed 64-bit maximum is held at that maximum, since the cast would
        // otherwise turn it negative.
        const auto bytes = static_cast<qint64>(
            std::min<uint64_t>(done, static_cast<uint64_t>(std::numeric_limits<qint64>::max())));
        return {QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat),
                phaseName(phase)};
    }
    // Rounded down, so that 100% means done; a report past its total shows 100% too.
    const auto percent =
        done >= total
            ? uint64_t{100}
            : static_cast<uint64_t>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    // For 2 of 3 bytes, 66.67 is cut to 66 and shown as "66%". Calculating in double keeps done *
    // 100 from overflowing 64 bits.
    return {tr("%1%").arg(percent), phaseName(phase)};
}

}  // namespace notar2::wizard
