#include "SignatureChoice.h"

namespace notar2::wizard {

int effectiveSigType(const SignatureChoice& choice) {
    if (choice.advancedItem == kSignUsingDefaults) {
        // One XML document is signed in place; anything else keeps its signature apart.
        return choice.fileCount == 1 && choice.allXml ? 1 : 0;
    }
    return static_cast<int>(choice.checked);
}

QString sigTypeName(const SignatureChoice& choice) {
    if (choice.advancedItem == kSignUsingDefaults) {
        if (!choice.allXml) {
            return QStringLiteral("Detached");
        }
        return choice.fileCount == 1 ? QStringLiteral("Enveloped") : QStringLiteral("Enveloping");
    }
    switch (choice.checked) {
        case SigTypeButton::Detached:
            return QStringLiteral("Detached");
        case SigTypeButton::Enveloped:
            return QStringLiteral("Enveloped");
        case SigTypeButton::Enveloping:
            return QStringLiteral("Enveloping");
        case SigTypeButton::None:
            break;
    }
    return {};
}

Operation summaryOperation(Action action, const SignatureChoice& choice, int savingItem) {
    switch (action) {
        case Action::SignUrl:
            return Operation::Url;
        case Action::Verify:
            return Operation::Verification;
        case Action::SignFiles:
            break;
    }
    if (!choice.allXml) {
        return choice.fileCount == 1 ? Operation::SingleFile : Operation::SeveralFiles;
    }
    // The type is the one the summary names: a detached button left checked from an earlier
    // walk does not turn "Sign using defaults" of one XML document into a detached signature.
    if (effectiveSigType(choice) == 0 && savingItem == kSaveInSeparateFile &&
        choice.fileCount == 1) {
        return Operation::SingleFile;
    }
    return choice.fileCount <= 1 ? Operation::XmlDocument : Operation::SeveralFiles;
}

}  // namespace notar2::wizard
