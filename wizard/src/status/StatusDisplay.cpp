/*
 * Chooses the verdict, colour, code and description for the status page from the outcome of an
 * operation. One function covers results reported by the engine, the other a signature that was
 * made but not saved. Both only build a value; showing it is left to the caller.
 */
#include "StatusDisplay.h"

#include <QCoreApplication>

#include "engine/ProgressThread.h"
#include "notar2/ResultTexts.h"

namespace notar2::wizard {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("StatusDisplay", text); }

// The desktop's standard green and red, as status texts are drawn in.
const QColor kSuccessColour = Qt::darkGreen;
const QColor kFailureColour = Qt::red;
// A cancel is the user's choice, not a failure.
const QColor kCancelledColour = Qt::black;

}  // namespace

StatusDisplay statusDisplay(bool signing, bool success, int code) {
    // Success is decided first, so `code` is ignored when it is set; the cancel test comes next,
    // or a cancel would be shown as an ordinary error.
    if (success) {
        return {signing ? tr("Data successfully signed.")
                        : tr("Signature is valid [cerificate (if any) diagnostic check && "
                             "signature verification]."),
                kSuccessColour, tr("None"), tr("None")};
    }
    if (code == kCancelledCode) {
        return {signing
                    ? tr("Cancelled: nothing was signed and the destination was left as it was.")
                    : tr("Cancelled: the signature was not checked."),
                kCancelledColour, QString::number(code), QString::fromStdString(codeText(code))};
    }
    return {signing ? tr("There was an error during signing process.")
                    : tr("Signature is not valid [cerificate (if any) diagnostic check && "
                         "signature verification]."),
            kFailureColour, QString::number(code), QString::fromStdString(codeText(code))};
}

// The code reads "None" because the failure came after the engine's work; the description carries
// the reason instead. Passing both texts to one arg() call keeps a "%2" inside the file name from
// being replaced.
StatusDisplay unsavedDisplay(const QString& destination, const QString& reason) {
    return {tr("There was an error during signing process."), kFailureColour, tr("None"),
            tr("The signed data could not be saved to '%1': %2").arg(destination, reason)};
}

}  // namespace notar2::wizard
