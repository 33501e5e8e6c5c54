// The code-sample buttons of the status page: each shows a short program that repeats the
// last operation, generated from its variant's table with the values of that operation and
// the current choices.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "RadioGroup.h"
#include "TMainForm.h"
#include "samples/CodeSamples.h"
#include "samples/TFCode.h"

namespace notar2::wizard {

void TMainForm::showSample(const SampleVariant& variant) {
    SampleInputs inputs;
    inputs.lastOperation = state_.lastOperation;
    inputs.lastFileNames = state_.lastFileNames.toStdString();
    inputs.lastNodePaths = state_.lastNodePaths.toStdString();
    inputs.lastSigType = state_.lastSigType;
    inputs.validateFile = edValidateFile->text().toStdString();
    // Read for whether there is one; the samples never show it.
    inputs.password = state_.password.toStdString();
    inputs.checkCrl = cbCheckCRL->isChecked();
    inputs.signUrl = RadioButton3->isChecked();
    inputs.allXml = state_.allXml;
    inputs.hmacChosen = RadioGroup2->itemIndex() == 1;
    inputs.digest = state_.lastDigest.toStdString();

    QStringList lines;
    for (const std::string& line : generateSample(variant, inputs)) {
        lines << QString::fromStdString(line);
    }
    std::fill(inputs.password.begin(), inputs.password.end(), '\0');
    code_.showSample(QString::fromLatin1(variant.caption), lines);
}

void TMainForm::Button7Click() { showSample(kCppSample); }
void TMainForm::bLanCppClick() { showSample(kBcbSample); }
void TMainForm::Button8Click() { showSample(kDelphiSample); }
void TMainForm::bLanPythonClick() { showSample(kPythonSample); }
void TMainForm::bLanCCOMClick() { showSample(kCppComSample); }
void TMainForm::bLanDelphiClick() { showSample(kDelphiComSample); }
void TMainForm::bLanJScriptClick() { showSample(kJScriptSample); }
void TMainForm::bLanVBScriptClick() { showSample(kVBScriptSample); }
void TMainForm::bLanPythonCOMClick() { showSample(kPythonComSample); }

}  // namespace notar2::wizard
