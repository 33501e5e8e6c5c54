// The wizard's main window: a caption band naming the page, fourteen pages of which one is
// shown at a time, and a row of buttons that walk between them.  The controls carry the
// names the wizard's pages are known by; each control event has one slot named after it.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "SignatureChoice.h"
#include "WizardState.h"
#include "engine/EngineLibrary.h"
#include "report/VerifiedReport.h"
#include "settings/WizardSettings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace notar2::wizard {

class LinkLabel;
class ProgressThread;
class RadioGroup;
struct SampleVariant;
struct StatusDisplay;
class TPie;
class TFCode;
class TFMultFiles;
class UserDialogs;

// Files the window reads and opens, found by the program at start.
struct MainFormFiles {
    QString settingsFile;
    QString helpFile;
    // The engine, loaded by this name for every operation.
    QString engineFile = QString::fromLatin1(kEngineFileName);
};

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    TMainForm(UserDialogs& dialogs, TFMultFiles& multFiles, TFCode& code, MainFormFiles files,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    const WizardState& state() const { return state_; }

    // The signature type the current choices imply: 0, 1, 2, or -1 when none is chosen.
    int effectiveSigType() const;
    // The signature type the summary names.
    QString sigTypeName() const;
    // The engine operation that "Sign" or "Verify" on the summary page starts.
    Operation summaryOperation() const;

    // The operation in progress, or null between operations.
    const ProgressThread* worker() const { return worker_.get(); }

  public slots:
    void bNextClick();
    void bBackClick();
    void Button1Click();  // Help
    void Button2Click();  // Exit
    void Button6Click();  // choose the file to verify
    void bSaveFileClick();
    void bAddFileClick();
    void bDelFileClick();
    void RadioGroup1Click();
    void Label10Click();
    void Timer1Timer();

    // The code-sample buttons of the status page.
    void Button7Click();        // C interface, "VC++ 6"
    void bLanCppClick();        // C interface, "BCB 6"
    void Button8Click();        // C interface, "Delphi"
    void bLanPythonClick();     // C interface, "Python"
    void bLanCCOMClick();       // automation, "VC++ 6"
    void bLanDelphiClick();     // automation, "Delphi"
    void bLanJScriptClick();    // automation, "JScript"
    void bLanVBScriptClick();   // automation, "VBScript"
    void bLanPythonCOMClick();  // automation, "Python"

    void bReportClick();  // the validation report of the last verification

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Building the window (MainFormPages.cpp).
    void createCaptionBand();
    void createButtonRow();
    void createPages();
    void createWelcomePage();
    void createActionPage();
    void createFilesPage();
    void createAdvancedPage();
    void createSigTypePage();
    void createSavingPage();
    void createNodesPage();
    void createKeyTypePage();
    void createDestinationPage();
    void createUrlPage();
    void createVerifyFilePage();
    void createSummaryPage();
    void createProgressPage();
    void createStatusPage();

    // Start and end (TMainForm.cpp).
    void FormActivate();
    void FormClose();
    void applySettings(const WizardSettings& settings);
    WizardSettings collectSettings() const;

    // Showing the pages (PageFlow.cpp).
    int currentPage() const;
    void enterPage(QWidget* page, const QString& caption);
    void showWelcomePage();
    void showActionPage();
    void showFilesPage(bool forwardFromActionPage);
    void showAdvancedPage();
    void showSigTypePage();
    void showSavingPage();
    void showNodePage(const QString& fileName, int origin, bool withObjectNode, bool load);
    void showKeyTypePage(std::optional<int> from);
    void showDestinationPage();
    void showUrlPage();
    void showVerifyFilePage();
    void showSummaryPage(int origin, bool signing, bool rebuild);
    void showStatusPage();

    // Next on each page that does more than show the next one (PageFlow.cpp).
    void nextFromFiles();
    void nextFromAdvanced();
    void nextFromSigType();
    void nextFromSaving();
    void nextFromNodes();
    void nextFromKeyType();
    void nextFromDestination();
    void nextFromVerifyFile();
    void backFromKeyType();
    void showNextXmlFile(int keyTypeFrom);
    void startOperation(Operation operation);

    // The engine call, its progress and its status (Operations.cpp).
    void startProgress(bool signing);
    void signXmlDocument();
    void signSingleFile();
    void signSeveralFiles();
    void signUrl();
    void verifySignature();
    int requestSigType(Operation operation) const;
    // The engine name of the chosen digest when it needs signWithOptions, else empty.
    QString requestDigest() const;
    // The engine name of the chosen XAdES profile, else empty.
    QString requestProfile() const;
    // The engine name of the chosen signature scheme when it needs signWithOptions, else empty.
    QString requestScheme() const;
    // True when the advanced page's XAdES choice can be signed; otherwise says why on the page.
    bool xadesChoiceComplete();
    // After a verification: the XAdES facts of the verified document on the status page.
    void showXadesFacts(int code);
    void startWorker(int kind, bool signing);
    // The button of the progress page: asks, then has the worker stop at the engine's next
    // safe point.
    void askToCancel();
    void showProgress();
    void finishOperation();
    void showStatus(bool signing, bool success, int code);
    void applyStatus(const StatusDisplay& display);

    // The signatures of a validation report on the status page (StatusReport.cpp): each one's
    // indication, level, signer and what it covers, and the Report button.  An empty or
    // unreadable report shows nothing, as an engine without validation does.
    void showSignatures(VerifiedReport report);
    void clearSignatures();
    // Makes the status panel as tall as its rows need and moves the samples below it.
    void fitStatusPage();
    void waitForWorker();

    // The code samples (SampleButtons.cpp).
    void showSample(const SampleVariant& variant);

    // The node tree (NodePage.cpp).
    void loadNodeTree(const QString& fileName, bool withObjectNode);
    bool buildNodePaths();
    void selectFirstChildOfTop();
    void nodeSelectionChanged();

    SignatureChoice signatureChoice() const;
    SigTypeButton checkedSigTypeButton() const;
    QString listedFile(int index) const;
    int fileCount() const;

    UserDialogs& dialogs_;
    TFMultFiles& multFiles_;
    TFCode& code_;
    const MainFormFiles files_;
    WizardState state_;
    bool activated_ = false;
    bool settingsRead_ = false;
    std::unique_ptr<ProgressThread> worker_;
    // The report of the last verification, while the status page shows it.
    std::optional<VerifiedReport> report_;
    // The tree's selected nodes in the order the user selected them.
    std::vector<QTreeWidgetItem*> selectionOrder_;
    QTreeWidgetItem* treeRoot = nullptr;

    // Caption band and button row.
    QFrame* Panel1 = nullptr;
    QLabel* lblCaption = nullptr;
    QTabWidget* pc = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* Button2 = nullptr;  // Exit
    QPushButton* Button1 = nullptr;  // Help
    QPushButton* bBack = nullptr;
    QPushButton* bNext = nullptr;

    QWidget* TabSheet0 = nullptr;   // welcome
    QWidget* TabSheet1 = nullptr;   // choose action
    QWidget* TabSheet2 = nullptr;   // defaults or own signature type
    QWidget* TabSheet3 = nullptr;   // URL
    QWidget* TabSheet4 = nullptr;   // destination file
    QWidget* TabSheet5 = nullptr;   // files to sign
    QWidget* TabSheet6 = nullptr;   // signature type
    QWidget* TabSheet7 = nullptr;   // XML nodes
    QWidget* TabSheet8 = nullptr;   // file to verify
    QWidget* TabSheet9 = nullptr;   // summary
    QWidget* TabSheet10 = nullptr;  // saving option
    QWidget* TabSheet11 = nullptr;  // status
    QWidget* TabSheet12 = nullptr;  // progress
    QWidget* TabSheet13 = nullptr;  // key type

    // Welcome.
    QLabel* Image1 = nullptr;
    QLabel* Label9 = nullptr;
    LinkLabel* Label10 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* lblMailingList = nullptr;
    QLabel* lblSubscribe = nullptr;
    QCheckBox* cbWelcome = nullptr;

    // Choose action.
    QRadioButton* RadioButton1 = nullptr;  // sign files
    QRadioButton* RadioButton3 = nullptr;  // sign URL
    QRadioButton* RadioButton2 = nullptr;  // verify

    // Files to sign.
    QLabel* Label3 = nullptr;
    QListWidget* lb = nullptr;
    QPushButton* bAddFile = nullptr;
    QPushButton* bDelFile = nullptr;

    RadioGroup* RadioGroup1 = nullptr;  // defaults or own type
    QLabel* lblDigest = nullptr;
    QComboBox* cbDigest = nullptr;  // kDigestAlgorithms, in their order
    QLabel* lblScheme = nullptr;
    QComboBox* cbScheme = nullptr;  // kSignatureSchemes, in their order
    QLabel* lblXades = nullptr;
    QComboBox* cbXades = nullptr;  // kXadesProfiles, in their order
    QLabel* lblTsaUrl = nullptr;
    QLineEdit* edTsaUrl = nullptr;      // the time-stamping authority for XAdES B-T
    QLabel* lblXadesProblem = nullptr;  // why the page cannot go on, when it cannot

    QGroupBox* gbSigType = nullptr;
    QRadioButton* rbDetached = nullptr;
    QRadioButton* rbEnveloped = nullptr;
    QRadioButton* rbEnveloping = nullptr;

    RadioGroup* rgSave = nullptr;

    QLabel* lblSelectNodes = nullptr;
    QTreeWidget* tvNodes = nullptr;
    QLabel* lblXMLFileName = nullptr;

    RadioGroup* RadioGroup2 = nullptr;  // key type

    QLabel* Label6 = nullptr;
    QLineEdit* edSaveFile = nullptr;
    QPushButton* bSaveFile = nullptr;

    QLabel* Label12 = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* Label8 = nullptr;

    QLabel* Label4 = nullptr;
    QLineEdit* edValidateFile = nullptr;
    QPushButton* Button6 = nullptr;

    QLabel* lblChoosed = nullptr;
    QPlainTextEdit* mChoosed = nullptr;
    QCheckBox* cbCheckCRL = nullptr;
    QLabel* lblFinish = nullptr;

    QLabel* lblProgress = nullptr;
    TPie* Pie1 = nullptr;
    QLabel* lblProgressAmount = nullptr;  // the percentage, or the bytes when the total is unknown
    QLabel* lblProgressPhase = nullptr;
    QTimer* Timer1 = nullptr;

    QGroupBox* gbStatus = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblStatusErrCode = nullptr;
    QLabel* lblStatusErrDesc = nullptr;
    QLabel* lblStatusErrMsg = nullptr;
    QLabel* lblStatusXades = nullptr;       // a verified XAdES signature's facts
    QLabel* lblStatusSignatures = nullptr;  // each validated signature
    QPushButton* bReport = nullptr;
    QScrollArea* sbStatus = nullptr;
    QWidget* StatusRows = nullptr;
    QGroupBox* gbDllSamples = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* bLanCpp = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* bLanPython = nullptr;
    QGroupBox* gbComSamples = nullptr;
    QPushButton* bLanCCOM = nullptr;
    QPushButton* bLanCppCOM = nullptr;
    QPushButton* bLanDelphi = nullptr;
    QPushButton* bLanJScript = nullptr;
    QPushButton* bLanVBScript = nullptr;
    QPushButton* bLanPythonCOM = nullptr;
};

}  // namespace notar2::wizard
