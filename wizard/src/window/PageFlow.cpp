// What Next and Back do on every page, and what showing each page sets up.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "RadioGroup.h"
#include "SummaryLines.h"
#include "TMainForm.h"
#include "files/FileList.h"
#include "files/FileNames.h"
#include "files/TFMultFiles.h"
#include "ui/UserDialogs.h"

namespace notar2::wizard {

int TMainForm::currentPage() const { return pc->currentIndex(); }

void TMainForm::enterPage(QWidget* page, const QString& caption) {
    pc->setCurrentWidget(page);
    lblCaption->setText(caption);
    // Every page but the first has one before it, so Back is open once the user has moved
    // on, also when the wizard started past the welcome page.
    if (page != TabSheet0) {
        bBack->setEnabled(true);
    }
}

void TMainForm::showWelcomePage() {
    enterPage(TabSheet0, tr("Welcome to Notar v2.0"));
    bBack->setEnabled(false);
}

void TMainForm::showActionPage() {
    enterPage(TabSheet1, tr("Choose action"));
    bNext->setText(tr("Next >"));
}

void TMainForm::showFilesPage(bool forwardFromActionPage) {
    enterPage(TabSheet5, tr("Choose file(s) to sign"));
    if (forwardFromActionPage && lb->count() > 0) {
        bDelFile->setEnabled(true);
        selectFirstFile(*lb);
    }
}

void TMainForm::showAdvancedPage() {
    enterPage(TabSheet2, tr("Set advanced options"));
    const QStringList names = fileNames(*lb);
    state_.allXml = allXmlFileNames(names);
    state_.noXml = noXmlFileNames(names);
}

void TMainForm::showSigTypePage() { enterPage(TabSheet6, tr("Choose signature type")); }

void TMainForm::showSavingPage() { enterPage(TabSheet10, tr("Choose saving options")); }

void TMainForm::showNodePage(const QString& fileName, int origin, bool withObjectNode, bool load) {
    if (load) {
        state_.nodesPageFrom = origin;
        // An enveloped signature sits in one element; the other types may cover several.
        if (effectiveSigType() == 1) {
            tvNodes->setSelectionMode(QAbstractItemView::SingleSelection);
            lblSelectNodes->setText(tr("Select node to sign:"));
        } else {
            tvNodes->setSelectionMode(QAbstractItemView::ExtendedSelection);
            lblSelectNodes->setText(
                tr("Select node(s) to sign (hold CTRL for multiple selection):"));
        }
    } else {
        state_.fileIndex = 0;
    }
    lblXMLFileName->setText(tr("XML file name: ") + QFileInfo(fileName).fileName());
    enterPage(TabSheet7, tr("Choose node(s) to sign"));
    if (load) {
        loadNodeTree(fileName, withObjectNode);
    }
}

void TMainForm::showKeyTypePage(std::optional<int> from) {
    enterPage(TabSheet13, tr("Choose key type"));
    if (from) {
        state_.keyTypePageFrom = *from;
    }
}

void TMainForm::showDestinationPage() { enterPage(TabSheet4, tr("Select destination file")); }

void TMainForm::showUrlPage() {
    enterPage(TabSheet3, tr("Enter URL with protocol in front of it"));
}

void TMainForm::showVerifyFilePage() {
    enterPage(TabSheet8, tr("Choose file to verify signature"));
}

void TMainForm::showSummaryPage(int origin, bool signing, bool rebuild) {
    if (rebuild) {
        state_.summaryPageFrom = origin;
        QStringList lines;
        // SHA-1, what sign makes, goes unmentioned as it always did.
        const QString digest = requestDigest().isEmpty() ? QString() : cbDigest->currentText();
        if (!signing) {
            lines = verifySummary(edValidateFile->text());
        } else if (RadioButton1->isChecked()) {
            lines = signFilesSummary(fileNames(*lb), edSaveFile->text(), sigTypeName(), digest);
        } else {
            lines = signUrlSummary(edURL->text(), edSaveFile->text(), digest);
        }
        mChoosed->setPlainText(lines.join(QLatin1Char('\n')));
    }
    enterPage(TabSheet9, tr("Finish"));
    if (signing) {
        bNext->setText(tr("Sign"));
        lblFinish->setText(tr("Click 'Sign' button to sign."));
    } else {
        bNext->setText(tr("Verify"));
        lblFinish->setText(tr("Click 'Verify' button to verify signature."));
    }
}

void TMainForm::showStatusPage() {
    enterPage(TabSheet11, tr("Status"));
    bNext->setText(tr("Start"));
}

void TMainForm::bNextClick() {
    switch (currentPage()) {
        case 0:
            showActionPage();
            break;
        case 1:
            if (RadioButton1->isChecked()) {
                showFilesPage(true);
            } else if (RadioButton3->isChecked()) {
                showUrlPage();
            } else {
                showVerifyFilePage();
            }
            break;
        case 5:
            nextFromFiles();
            break;
        case 2:
            nextFromAdvanced();
            break;
        case 6:
            nextFromSigType();
            break;
        case 10:
            nextFromSaving();
            break;
        case 7:
            nextFromNodes();
            break;
        case 13:
            nextFromKeyType();
            break;
        case 4:
            nextFromDestination();
            break;
        case 3:
            // The address is the engine's to judge.
            showKeyTypePage(3);
            break;
        case 8:
            nextFromVerifyFile();
            break;
        case 9:
            startOperation(summaryOperation());
            break;
        case 11:
            showActionPage();
            break;
        case 12:
            askToCancel();
            break;
        default:
            break;
    }
}

void TMainForm::nextFromFiles() {
    state_.multiNodePaths.clear();
    state_.nodePaths.clear();
    if (lb->count() == 0) {
        dialogs_.showMessage(this, tr("You have to choose at least one file to sign."));
        return;
    }
    showAdvancedPage();
    if (fileCount() == 1 && state_.allXml) {
        rbEnveloped->setEnabled(true);
        RadioGroup1->setItemText(0, tr("Sign using defaults (enveloped signature)"));
        return;
    }
    // Several documents, or any that is not XML, cannot share one enveloped signature.
    if (rbEnveloped->isChecked()) {
        rbDetached->setChecked(true);
    }
    rbEnveloped->setEnabled(false);
    RadioGroup1->setItemText(0, state_.allXml ? tr("Sign using defaults (enveloping signature)")
                                              : tr("Sign using defaults (detached signature)"));
}

bool TMainForm::xadesChoiceComplete() {
    const bool complete =
        cbXades->currentIndex() != kXadesTimestamped || !edTsaUrl->text().trimmed().isEmpty();
    lblXadesProblem->setText(complete ? QString()
                                      : tr("XAdES B-T needs the address of a time-stamping "
                                           "authority: enter it, or choose another level."));
    lblXadesProblem->setVisible(!complete);
    if (!complete) {
        edTsaUrl->setFocus();
    }
    return complete;
}

void TMainForm::nextFromAdvanced() {
    if (!xadesChoiceComplete()) {
        return;
    }
    const int item = RadioGroup1->itemIndex();
    if (item == kChooseSignatureType) {
        showSigTypePage();
        return;
    }
    if (item != kSignUsingDefaults) {
        return;
    }
    // Defaults sign each document as a whole: its document element.
    if (fileCount() == 1) {
        state_.nodePaths = QStringLiteral("X;");
    } else {
        for (int i = 0; i < fileCount(); ++i) {
            state_.multiNodePaths += QStringLiteral("X;@");
        }
    }
    showKeyTypePage(2);
}

void TMainForm::nextFromSigType() {
    state_.fileIndex = 0;
    state_.multiNodePaths.clear();
    state_.nodePaths.clear();
    if (fileCount() == 1 && state_.allXml) {
        if (rbDetached->isChecked()) {
            showSavingPage();
        } else {
            showNodePage(listedFile(0), 6, effectiveSigType() == 2, true);
        }
        return;
    }
    if (fileCount() >= 2 && rbEnveloping->isChecked()) {
        showNextXmlFile(6);
        return;
    }
    showKeyTypePage(6);
}

void TMainForm::showNextXmlFile(int keyTypeFrom) {
    while (state_.fileIndex < fileCount()) {
        const int index = state_.fileIndex++;
        if (isXmlFileName(listedFile(index))) {
            showNodePage(listedFile(index), 6, effectiveSigType() == 2, true);
            return;
        }
    }
    showKeyTypePage(keyTypeFrom);
}

void TMainForm::nextFromSaving() {
    if (rgSave->itemIndex() == kAddToSourceFile) {
        showNodePage(listedFile(0), 10, effectiveSigType() == 2, true);
        selectFirstChildOfTop();
    } else if (rgSave->itemIndex() == kSaveInSeparateFile) {
        showKeyTypePage(10);
    }
}

void TMainForm::nextFromNodes() {
    if (!buildNodePaths()) {
        return;
    }
    if (fileCount() == 1) {
        showKeyTypePage(7);
        return;
    }
    state_.multiNodePaths += state_.nodePaths + QLatin1Char('@');
    showNextXmlFile(7);
}

void TMainForm::nextFromKeyType() {
    if (RadioGroup2->itemIndex() == 1) {
        state_.password = dialogs_.inputMasked(this, tr("HMAC Password"), tr("Enter password:"));
        if (!state_.password.isEmpty()) {
            showDestinationPage();
            // A password key has no certificate whose revocation could be checked.
            cbCheckCRL->hide();
        }
        return;
    }
    if (RadioGroup2->itemIndex() == 0) {
        state_.password.clear();
        cbCheckCRL->show();
        showDestinationPage();
    }
}

void TMainForm::nextFromDestination() {
    const QString name = edSaveFile->text();
    if (name.isEmpty()) {
        dialogs_.showMessage(this, tr("Please, type valid file name."));
        edSaveFile->setFocus();
        return;
    }
    if (state_.askOnOverwrite && QFileInfo(name).isFile()) {
        const bool overwrite = multFiles_.ask(false);
        state_.askOnOverwrite = !multFiles_.dontAskAgain();
        if (overwrite) {
            showSummaryPage(4, true, true);
        }
        return;
    }
    showSummaryPage(4, true, true);
}

void TMainForm::nextFromVerifyFile() {
    const QString name = edValidateFile->text();
    if (QFileInfo(name).isFile()) {
        showSummaryPage(8, false, true);
        return;
    }
    dialogs_.showMessage(
        this, tr("File '") + name + tr("' does not exist. Please, type valid file name."));
    edValidateFile->setFocus();
}

void TMainForm::bBackClick() {
    switch (currentPage()) {
        case 1:
            showWelcomePage();
            break;
        case 3:
        case 8:
        case 5:
            showActionPage();
            break;
        case 2:
            showFilesPage(false);
            break;
        case 6:
            showAdvancedPage();
            break;
        case 10:
            showSigTypePage();
            break;
        case 7:
            if (state_.nodesPageFrom == 10) {
                showSavingPage();
            } else if (state_.nodesPageFrom == 6) {
                showSigTypePage();
            }
            break;
        case 13:
            backFromKeyType();
            break;
        case 4:
            showKeyTypePage(std::nullopt);
            break;
        case 9:
            if (state_.summaryPageFrom == 4) {
                showDestinationPage();
            } else if (state_.summaryPageFrom == 8) {
                showVerifyFilePage();
            }
            bNext->setText(tr("Next >"));
            break;
        case 11:
            showSummaryPage(0, RadioButton1->isChecked() || RadioButton3->isChecked(), false);
            break;
        default:  // the welcome page has nothing before it; the progress page waits
            break;
    }
}

void TMainForm::backFromKeyType() {
    switch (state_.keyTypePageFrom) {
        case 2:
            showAdvancedPage();
            break;
        case 3:
            showUrlPage();
            break;
        case 6:
            showSigTypePage();
            break;
        case 10:
            showSavingPage();
            break;
        case 7:
            if (fileCount() == 1) {
                // The tree still shows the document and its selection.
                showNodePage(listedFile(0), state_.nodesPageFrom, false, false);
                break;
            }
            // With several documents the tree shows the last one walked: go back to it and
            // take its group off again, so that Next replaces it rather than adding a group
            // for a document that already has one.
            {
                const QString group = state_.nodePaths + QLatin1Char('@');
                if (state_.multiNodePaths.endsWith(group)) {
                    state_.multiNodePaths.chop(group.size());
                }
                int last = fileCount() - 1;
                while (last > 0 && !isXmlFileName(listedFile(last))) {
                    --last;
                }
                showNodePage(listedFile(last), state_.nodesPageFrom, false, false);
                state_.fileIndex = last + 1;
            }
            break;
        default:
            break;
    }
}

}  // namespace notar2::wizard
