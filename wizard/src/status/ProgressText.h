// What the progress page shows under its pie for the engine's last report: how far it is and
// in which phase.
#pragma once

#include <QString>

#include <cstdint>

namespace notar2::wizard {

struct ProgressText {
    QString amount;  // "42%", or the bytes so far ("1.5 MB") when the total is not known
    QString phase;   // "Reading", "Digesting", ...; empty for a phase this wizard does not know
};

// The texts for `done` of `total` bytes (total 0: not known) in the engine's phase
// NOTAR_PHASE_*.  Both are empty before the first report (phase 0).
ProgressText progressText(uint64_t done, uint64_t total, int phase);

}  // namespace notar2::wizard
