// What the wizard's choices mean for the signature: the type they imply, the type the
// summary names, and which engine operation the summary starts.  Plain functions over the
// choices, so that the rules read in one place.
#pragma once

#include <QString>

namespace notar2::wizard {

// The signature-type buttons; None when no button is checked.
enum class SigTypeButton { None = -1, Detached = 0, Enveloped = 1, Enveloping = 2 };

// Items of the defaults/own-type group.
constexpr int kSignUsingDefaults = 0;
constexpr int kChooseSignatureType = 1;

// Items of the saving group.
constexpr int kSaveInSeparateFile = 0;
constexpr int kAddToSourceFile = 1;

struct SignatureChoice {
    int fileCount = 0;
    bool allXml = false;
    int advancedItem = kSignUsingDefaults;  // chosen item of the defaults/own-type group
    SigTypeButton checked = SigTypeButton::Enveloped;
};

// 0 detached, 1 enveloped, 2 enveloping, -1 when the choice names none.
int effectiveSigType(const SignatureChoice& choice);

// "Detached", "Enveloped", "Enveloping", or empty when no type button is checked.
QString sigTypeName(const SignatureChoice& choice);

// The engine operations the summary page starts.  The numbers are those the wizard records
// as its last operation.
enum class Operation {
    XmlDocument = 0,
    SingleFile = 1,
    SeveralFiles = 2,
    Url = 3,
    Verification = 4
};

enum class Action { SignFiles, SignUrl, Verify };

Operation summaryOperation(Action action, const SignatureChoice& choice, int savingItem);

}  // namespace notar2::wizard
