// What the status page shows for the outcome of an operation.
#pragma once

#include <QColor>
#include <QString>

namespace notar2::wizard {

struct StatusDisplay {
    QString status;       // the one-line verdict
    QColor colour;        // green for success, red for failure, black for a cancel
    QString code;         // the result code in decimal, "None" on success
    QString description;  // the code's text, "None" on success
};

// The page for an operation that signed (or verified) with result `code`; `success` says
// whether it did what was asked.  A cancelled operation (-64) says so, without calling it an
// error.
StatusDisplay statusDisplay(bool signing, bool success, int code);

// The page for a signature the engine made but the wizard could not save to `destination`
// for `reason`: the user has no signature, so the operation failed.
StatusDisplay unsavedDisplay(const QString& destination, const QString& reason);

}  // namespace notar2::wizard
