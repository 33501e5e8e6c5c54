// The settings file's values put into the window's controls and state, and collected back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "RadioGroup.h"
#include "TMainForm.h"
#include "files/FileList.h"

namespace notar2::wizard {

// Adds to what the window already shows: names are appended to the list without clearing it, and
// an empty optional leaves its controls untouched. Calling it twice would therefore offer every
// file name to the list again.
void TMainForm::applySettings(const WizardSettings& s) {
    // A welcome screen turned off stays off at the next save.
    if (!s.showWelcomeScreen) {
        // The box means the opposite of the setting: checked stands for "do not show".
        // collectSettings inverts it back.
        cbWelcome->setChecked(true);
    }
    // Each action button is checked exactly when the value names it, so an unknown value
    // leaves none checked.
    const int action = s.validateAction.value_or(0);
    // A value of 7, for example, passes nullptr and checks no button; collectSettings then finds
    // none checked and the key is left out of the next save.
    checkOnly({RadioButton1, RadioButton2, RadioButton3}, action == 0   ? RadioButton1
                                                          : action == 1 ? RadioButton2
                                                          : action == 2 ? RadioButton3
                                                                        : nullptr);
    cbCheckCRL->setChecked(s.checkCrl);
    edValidateFile->setText(s.validateFileName);
    edSaveFile->setText(s.saveFileName);
    edURL->setText(s.url);
    state_.askOnDuplicate = s.signMultFilesWarning;
    state_.askOnOverwrite = s.saveFileWarning;
    RadioGroup1->setItemIndex(s.advancedOptions);
    RadioGroup2->setItemIndex(s.keyType);
    cbDigest->setCurrentIndex(s.digestAlgorithm);
    cbScheme->setCurrentIndex(s.signatureScheme);
    cbXades->setCurrentIndex(s.xadesProfile);
    edTsaUrl->setText(s.timestampUrl);
    // Filled by readSettings only when AdvancedOptions is not 0, so otherwise the buttons keep
    // their present state.
    if (s.signatureType) {
        switch (*s.signatureType) {
            case 0:
                rbDetached->setChecked(true);
                break;
            case 1:
                rbEnveloped->setChecked(true);
                break;
            case 2:
                rbEnveloping->setChecked(true);
                break;
            default:  // an unknown type keeps the buttons as they are
                break;
        }
    }
    if (s.signInSeparateFile) {
        rgSave->setItemIndex(*s.signInSeparateFile);
    }
    for (const QString& name : s.filesToSign) {
        appendFile(*lb, name);
    }
}

// The reverse of applySettings, reading the controls as they stand now. The two must cover the
// same fields, or a setting would be lost between loading and saving.
WizardSettings TMainForm::collectSettings() const {
    WizardSettings s;
    s.showWelcomeScreen = !cbWelcome->isChecked();
    if (RadioButton2->isChecked()) {
        s.validateAction = 1;
    } else if (RadioButton1->isChecked()) {
        s.validateAction = 0;
    } else if (RadioButton3->isChecked()) {
        s.validateAction = 2;
    } else {
        // Needed because a new WizardSettings starts with action 0; without the reset, "none
        // chosen" would be saved as signing files.
        s.validateAction.reset();
    }
    s.validateFileName = edValidateFile->text();
    s.saveFileName = edSaveFile->text();
    s.url = edURL->text();
    s.advancedOptions = RadioGroup1->itemIndex();
    s.keyType = RadioGroup2->itemIndex();
    s.digestAlgorithm = cbDigest->currentIndex();
    s.signatureScheme = cbScheme->currentIndex();
    s.xadesProfile = cbXades->currentIndex();
    // An address of nothing but spaces becomes empty here, and writeSettings then omits its key.
    s.timestampUrl = edTsaUrl->text().trimmed();
    s.checkCrl = cbCheckCRL->isChecked();
    s.signMultFilesWarning = state_.askOnDuplicate;
    s.saveFileWarning = state_.askOnOverwrite;
    // For any other item both optionals stay empty, so writeSettings does not create the
    // AdvancedOptions section.
    if (RadioGroup1->itemIndex() == kChooseSignatureType) {
        // Detached is the remaining case, so 0 is also stored when none of the three buttons is
        // checked.
        s.signatureType = rbEnveloped->isChecked() ? 1 : rbEnveloping->isChecked() ? 2 : 0;
        s.signInSeparateFile = rgSave->itemIndex();
    }
    s.filesToSign = fileNames(*lb);
    return s;
}

}  // namespace notar2::wizard
