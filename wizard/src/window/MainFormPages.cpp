// Builds the main window's controls.  The window has a fixed size, so every control is placed
// at its own position, as on the pages the wizard was drawn with; all sizes are pixels.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "LinkLabel.h"
#include "RadioGroup.h"
#include "StatusPageLayout.h"
#include "TMainForm.h"
#include "app/About.h"
#include "engine/DigestAlgorithms.h"
#include "engine/SignatureSchemes.h"
#include "engine/XadesProfiles.h"
#include "files/FileList.h"
#include "status/TPie.h"

namespace notar2::wizard {
namespace {

// The caption band and the button row leave 385 - 53 - 42 = 290 pixels for the pages, from y 53
// down to y 343. Controls are placed by hand, so after a change to one of these heights check that
// the lowest control of each page still fits.
constexpr int kFormWidth = 536;
constexpr int kFormHeight = 385;
constexpr int kBandHeight = 53;
constexpr int kButtonRowHeight = 42;

// Every control gets its name as its object name, so that it can be found by it.
template <typename Widget, typename... Args>
Widget* make(const char* name, Args&&... args) {
    // The arguments go on to the widget's constructor unchanged. A parent among them owns the new
    // widget; without one, as for StatusContent, the caller has to hand it to an owner.
    auto* widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* label(const char* name, const QString& text, QWidget* page, const QRect& where,
              bool wrap = false) {
    auto* l = make<QLabel>(name, text, page);
    l->setGeometry(where);
    l->setWordWrap(wrap);
    // A wrapped text starts at the top of its rectangle, which may be taller than the text; a
    // single line keeps QLabel's own vertical centring.
    if (wrap) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return l;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent, const QRect& where) {
    auto* b = make<QPushButton>(name, text, parent);
    b->setGeometry(where);
    return b;
}

QLineEdit* edit(const char* name, QWidget* page, const QRect& where) {
    auto* e = make<QLineEdit>(name, page);
    e->setGeometry(where);
    return e;
}

}  // namespace

void TMainForm::createCaptionBand() {
    Panel1 = make<QFrame>("Panel1", this);
    Panel1->setGeometry(0, 0, kFormWidth, kBandHeight);
    // A child widget does not paint its own background by default, so without this the white set
    // below would not show.
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    Panel1->setPalette(white);

    lblCaption = make<QLabel>("lblCaption", Panel1);
    // 16 pixels stay free on either side, which leaves 536 - 32 = 504, the width of the widest
    // boxes on the pages too. The two pixels kept free at the bottom belong to the bevel.
    lblCaption->setGeometry(16, 0, kFormWidth - 32, kBandHeight - 2);
    lblCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont captionFont(QStringLiteral("Verdana"));
    captionFont.setPointSize(16);
    captionFont.setBold(true);
    lblCaption->setFont(captionFont);

    auto* bevel = make<QFrame>("Bevel1", Panel1);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, kBandHeight - 2, kFormWidth, 2);
}

void TMainForm::createButtonRow() {
    Panel2 = make<QFrame>("Panel2", this);
    // Starts at 385 - 42 = 343, exactly where the page area ends.
    Panel2->setGeometry(0, kFormHeight - kButtonRowHeight, kFormWidth, kButtonRowHeight);

    auto* bevel = make<QFrame>("Bevel2", Panel2);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(0, 0, kFormWidth, 2);

    Button2 = button("Button2", tr("Exit"), Panel2, {8, 9, 75, 25});
    Button1 = button("Button1", tr("Help"), Panel2, {89, 9, 75, 25});
    bBack = button("bBack", tr("< Back"), Panel2, {369, 9, 75, 25});
    bBack->setEnabled(false);
    // This button also serves to cancel: startProgress() changes its text to "Cancel" while an
    // operation runs.
    bNext = button("bNext", tr("Next >"), Panel2, {451, 9, 75, 25});
    bNext->setDefault(true);

    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(bBack, &QPushButton::clicked, this, &TMainForm::bBackClick);
    connect(bNext, &QPushButton::clicked, this, &TMainForm::bNextClick);
}

// Makes all the sheets first and fills them afterwards, because every filler uses its TabSheet
// pointer as the parent of its controls. The order of the filler calls has no effect on the page
// indexes, which the loop has settled by then.
void TMainForm::createPages() {
    pc = make<QTabWidget>("pc", this);
    pc->setGeometry(0, kBandHeight, kFormWidth, kFormHeight - kBandHeight - kButtonRowHeight);
    // Pages change only through the wizard's buttons, never through tabs.
    pc->tabBar()->hide();
    // Document mode draws no frame round the pages.
    pc->setDocumentMode(true);

    // Holds the addresses of the members, so that the loop can set them by number: the entry at 5
    // sets TabSheet5. A new page needs a member, an entry at the end of this list and a higher
    // loop bound.
    QWidget** sheets[] = {&TabSheet0,  &TabSheet1,  &TabSheet2,  &TabSheet3, &TabSheet4,
                          &TabSheet5,  &TabSheet6,  &TabSheet7,  &TabSheet8, &TabSheet9,
                          &TabSheet10, &TabSheet11, &TabSheet12, &TabSheet13};
    // Added in number order, so that a page's index in pc is the number in its name.
    for (int number = 0; number < 14; ++number) {
        // Has no parent here; addTab() hands it over to pc, which owns it from then on.
        auto* sheet = new QWidget;
        sheet->setObjectName(QStringLiteral("TabSheet%1").arg(number));
        // The tab's text is not seen, as the tab bar is hidden.
        pc->addTab(sheet, sheet->objectName());
        *sheets[number] = sheet;
    }

    createWelcomePage();
    createActionPage();
    createFilesPage();
    createAdvancedPage();
    createSigTypePage();
    createSavingPage();
    createNodesPage();
    createKeyTypePage();
    createDestinationPage();
    createUrlPage();
    createVerifyFilePage();
    createSummaryPage();
    createProgressPage();
    createStatusPage();
}

void TMainForm::createWelcomePage() {
    QWidget* page = TabSheet0;
    Image1 = make<QLabel>("Image1", page);
    Image1->setGeometry(16, 16, 128, 128);
    Image1->setPixmap(QPixmap(QStringLiteral(":/wizard/notar2-wizard.png")));
    // The picture is stretched to the 128 by 128 square whatever its own size and proportions.
    Image1->setScaledContents(true);

    Label9 = label("Label9", tr("Welcome to "), page, {160, 16, 0, 18});
    // The width of 0 given above is replaced here by the width the text needs in the current font
    // and language. Label10 is then moved to the point where Label9 ends, so that the two read as
    // one line: with a text 70 pixels wide it starts at 160 + 70 = 230. Moving it before both
    // texts and fonts are set would leave a gap or an overlap.
    Label9->adjustSize();
    Label10 = make<LinkLabel>("Label10", tr("VARNOK Notar v2.0,"), page);
    Label10->adjustSize();
    Label10->move(Label9->x() + Label9->width(), Label9->y());
    Label10->setToolTip(makerWebAddress());
    connect(Label10, &LinkLabel::clicked, this, &TMainForm::Label10Click);

    StaticText1 = label("StaticText1",
                        tr("a toolkit for digitally signing files and verifying signatures "
                           "according to XML-Signature. Press button 'Next' to start using it."),
                        page, {160, 36, 360, 50}, true);
    Label13 = label("Label13",
                    tr("The most important part of Notar2 toolkit is Notar2.dll file. It allows "
                       "you to easily integrate XML Signature capabilities into your projects. "
                       "You can find more info in the help. This wizard will demonstrate to you "
                       "some of its capabilities."),
                    page, {160, 92, 360, 90}, true);
    // A widget's font cannot be changed in place, so a copy is altered and set back; the palettes
    // in these methods are handled the same way.
    QFont bold = Label13->font();
    bold.setBold(true);
    Label13->setFont(bold);

    lblMailingList = label("lblMailingList", tr("Mailing list: notar2-users@lists.example.org"),
                           page, {160, 196, 360, 18});
    lblSubscribe =
        label("lblSubscribe", tr("To subscribe, write to notar2-users-join@lists.example.org"),
              page, {160, 216, 360, 18});

    cbWelcome =
        make<QCheckBox>("cbWelcome", tr("Do not show this welcome screen in the future"), page);
    cbWelcome->setGeometry(16, 252, 400, 22);
}

// The three buttons share the page as their parent, and Qt makes radio buttons of one parent
// exclusive, so checking one clears the others. One is checked from the start, so that there is a
// choice even if the user touches nothing. The numbers are not the order on screen: RadioButton3
// stands between the other two.
void TMainForm::createActionPage() {
    QWidget* page = TabSheet1;
    RadioButton1 = make<QRadioButton>("RadioButton1", tr("Sign one or more files"), page);
    RadioButton1->setGeometry(40, 40, 400, 22);
    RadioButton1->setChecked(true);
    RadioButton3 = make<QRadioButton>("RadioButton3", tr("Sign URL"), page);
    RadioButton3->setGeometry(40, 72, 400, 22);
    RadioButton2 = make<QRadioButton>("RadioButton2", tr("Verify signature"), page);
    RadioButton2->setGeometry(40, 104, 400, 22);
}

void TMainForm::createFilesPage() {
    QWidget* page = TabSheet5;
    Label3 = label("Label3", tr("Add files to sign:"), page, {16, 12, 300, 18});
    lb = make<QListWidget>("lb", page);
    lb->setGeometry(16, 32, 400, 236);
    setUpFileList(*lb);
    bAddFile = button("bAddFile", tr("Add File..."), page, {428, 32, 92, 25});
    bDelFile = button("bDelFile", tr("Remove File"), page, {428, 64, 92, 25});
    // No file has been picked yet that could be removed.
    bDelFile->setEnabled(false);
    connect(bAddFile, &QPushButton::clicked, this, &TMainForm::bAddFileClick);
    connect(bDelFile, &QPushButton::clicked, this, &TMainForm::bDelFileClick);
}

// The three combo boxes are filled from tables, in table order, and are read back by position:
// requestDigest(), requestScheme() and requestProfile() pass currentIndex() to their lookups.
// Sorting a box, skipping a table row or adding an entry of its own here would make the engine get
// another choice than the one shown.
void TMainForm::createAdvancedPage() {
    // RadioGroup takes its object name as the first constructor argument, so make() is not used
    // for it.
    RadioGroup1 = new RadioGroup(
        QStringLiteral("RadioGroup1"), QString(),
        {tr("Sign using defaults (enveloped signature type)"), tr("Choose signature type")},
        TabSheet2);
    RadioGroup1->setGeometry(16, 16, 504, 80);
    // Set before clicked is connected, so that this first choice cannot reach RadioGroup1Click()
    // while later controls do not exist yet. As long as it stands, requestSigType() ignores the
    // buttons of the signature type page: an XML document gets an enveloped signature, a single
    // file a detached one, and several files an enveloping one if state_.allXml is set, otherwise
    // a detached one.
    RadioGroup1->setItemIndex(kSignUsingDefaults);
    connect(RadioGroup1, &RadioGroup::clicked, this, &TMainForm::RadioGroup1Click);

    // Whatever the signature type, the digest of its references and of its signature method.
    lblDigest = label("lblDigest", tr("Digest algorithm:"), TabSheet2, {16, 112, 120, 22});
    cbDigest = make<QComboBox>("cbDigest", TabSheet2);
    cbDigest->setGeometry(140, 110, 120, 25);
    for (const DigestAlgorithm& digest : kDigestAlgorithms) {
        cbDigest->addItem(QString::fromLatin1(digest.label));
    }
    // The default is a row number of the table, so it has to follow when rows are moved.
    cbDigest->setCurrentIndex(kDefaultDigest);
    // The buddy ties the caption to its field: a mnemonic in the caption, if a translation has
    // one, moves the focus there.
    lblDigest->setBuddy(cbDigest);

    // How an RSA certificate key signs with that digest; other keys do not read it.
    lblScheme = label("lblScheme", tr("RSA scheme:"), TabSheet2, {276, 112, 110, 22});
    cbScheme = make<QComboBox>("cbScheme", TabSheet2);
    cbScheme->setGeometry(390, 110, 130, 25);
    for (const SignatureScheme& scheme : kSignatureSchemes) {
        cbScheme->addItem(QString::fromLatin1(scheme.label));
    }
    cbScheme->setCurrentIndex(kDefaultScheme);
    lblScheme->setBuddy(cbScheme);

    // XAdES adds the signing certificate and time to what is signed; B-T also a time-stamp.
    lblXades = label("lblXades", tr("XAdES:"), TabSheet2, {16, 148, 120, 22});
    cbXades = make<QComboBox>("cbXades", TabSheet2);
    cbXades->setGeometry(140, 146, 220, 25);
    for (const XadesProfile& profile : kXadesProfiles) {
        cbXades->addItem(tr(profile.label));
    }
    // kNoXades is a row number too, like kXadesTimestamped, with which startWorker() compares the
    // current row to decide whether the address below is sent.
    cbXades->setCurrentIndex(kNoXades);
    lblXades->setBuddy(cbXades);
    lblTsaUrl = label("lblTsaUrl", tr("TSA address:"), TabSheet2, {16, 184, 120, 22});
    // startWorker() reads this only for a signing with the time-stamped profile, and trims it.
    // With another profile a text left here is ignored. The placeholder is only a hint: text()
    // stays empty until the user types.
    edTsaUrl = edit("edTsaUrl", TabSheet2, {140, 182, 380, 25});
    edTsaUrl->setPlaceholderText(tr("http://... of the time-stamping authority, for B-T"));
    lblTsaUrl->setBuddy(edTsaUrl);
    // Stays hidden while there is nothing to report. It has its own place under the address field,
    // so showing it moves no other control.
    lblXadesProblem = label("lblXadesProblem", QString(), TabSheet2, {140, 214, 380, 40}, true);
    QPalette warning = lblXadesProblem->palette();
    warning.setColor(QPalette::WindowText, Qt::red);
    lblXadesProblem->setPalette(warning);
    lblXadesProblem->hide();
}

// For an XML document requestSigType() asks for enveloped, then enveloping, and takes detached if
// neither is checked. For other files only enveloping makes a difference: with "Enveloped" chosen
// for a single file, the request is still for a detached signature. rbDetached is also read by
// buildNodePaths(), where it has a say in which nodes are accepted.
void TMainForm::createSigTypePage() {
    gbSigType = make<QGroupBox>("gbSigType", tr("Choose signature type"), TabSheet6);
    gbSigType->setGeometry(16, 16, 504, 104);
    rbDetached = make<QRadioButton>("rbDetached", tr("Detached"), gbSigType);
    // Positions of the buttons count from the group box, not from the page: 14, 22 in a box at 16,
    // 16 is 30, 38 on the page.
    rbDetached->setGeometry(14, 22, 300, 22);
    rbEnveloped = make<QRadioButton>("rbEnveloped", tr("Enveloped"), gbSigType);
    rbEnveloped->setGeometry(14, 46, 300, 22);
    rbEnveloped->setChecked(true);
    rbEnveloping = make<QRadioButton>("rbEnveloping", tr("Enveloping"), gbSigType);
    rbEnveloping->setGeometry(14, 70, 300, 22);
}

void TMainForm::createSavingPage() {
    // The choice is known by its position in this list, so the order of the two texts has to agree
    // with constants such as kAddToSourceFile.
    rgSave = new RadioGroup(
        QStringLiteral("rgSave"), tr("Select saving option"),
        {tr("Save signature in separate file"), tr("Add signature to the source file")},
        TabSheet10);
    rgSave->setGeometry(16, 16, 504, 80);
    rgSave->setItemIndex(kAddToSourceFile);
}

// Makes the tree empty; loadNodeTree() fills it once there is a document to show.
void TMainForm::createNodesPage() {
    QWidget* page = TabSheet7;
    lblSelectNodes = label("lblSelectNodes", QString(), page, {16, 8, 504, 18});
    tvNodes = make<QTreeWidget>("tvNodes", page);
    tvNodes->setGeometry(16, 28, 504, 220);
    tvNodes->setHeaderHidden(true);
    // The names come from the document and are there to be picked, not changed.
    tvNodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connected before the first item exists, so that the selection loadNodeTree() makes itself is
    // recorded as well. buildNodePaths() works from that record and not from the tree's own
    // selection.
    connect(tvNodes, &QTreeWidget::itemSelectionChanged, this, &TMainForm::nodeSelectionChanged);
    lblXMLFileName = label("lblXMLFileName", QString(), page, {16, 254, 504, 18});
}

void TMainForm::createKeyTypePage() {
    RadioGroup2 = new RadioGroup(QStringLiteral("RadioGroup2"), QString(),
                                 {tr("Sign using certificate"), tr("Sign using password (HMAC)")},
                                 TabSheet13);
    RadioGroup2->setGeometry(16, 16, 504, 80);
    // 0 is the position in the list above, the certificate; swapping the two texts would swap the
    // default.
    RadioGroup2->setItemIndex(0);
}

void TMainForm::createDestinationPage() {
    QWidget* page = TabSheet4;
    Label6 = label("Label6", tr("Select file to save result:"), page, {16, 16, 400, 18});
    // The path may be typed as well as picked: startWorker() takes whatever text stands here as
    // the output file of a signing.
    edSaveFile = edit("edSaveFile", page, {16, 36, 464, 25});
    // The field ends at 16 + 464 = 480, eight pixels before the button, and 488 + 32 = 520 keeps
    // the margin of 16 at the right.
    bSaveFile = button("bSaveFile", tr("..."), page, {488, 36, 32, 25});
    connect(bSaveFile, &QPushButton::clicked, this, &TMainForm::bSaveFileClick);
}

void TMainForm::createUrlPage() {
    QWidget* page = TabSheet3;
    Label12 = label("Label12", tr("URL to sign:"), page, {16, 16, 400, 18});
    // signUrl() sends this text in requestFileNames, the field that carries file names for the
    // other operations.
    edURL = edit("edURL", page, {16, 36, 504, 25});
    Label8 = label("Label8",
                   tr("Please, enter the URL of the resource you intend to sign. Please, always "
                      "include the protocol at the beginning with full path terminating with "
                      "\"/\", when signing default Web resource, e.g. http://www.example.org/"),
                   page, {16, 72, 504, 64}, true);
}

void TMainForm::createVerifyFilePage() {
    QWidget* page = TabSheet8;
    Label4 = label("Label4", tr("Choose file to verify signature:"), page, {16, 16, 400, 18});
    // Read at two moments: verifySignature() takes it for the request, and showXadesFacts() reads
    // the file it names after the worker has ended. The text has to stay the same in between, or
    // the facts shown would belong to another file.
    edValidateFile = edit("edValidateFile", page, {16, 36, 464, 25});
    Button6 = button("Button6", tr("..."), page, {488, 36, 32, 25});
    connect(Button6, &QPushButton::clicked, this, &TMainForm::Button6Click);
}

void TMainForm::createSummaryPage() {
    QWidget* page = TabSheet9;
    lblChoosed = label("lblChoosed", tr("You have chosen:"), page, {16, 8, 300, 18});
    mChoosed = make<QPlainTextEdit>("mChoosed", page);
    mChoosed->setGeometry(16, 28, 504, 186);
    mChoosed->setReadOnly(true);
    // Long lines stay whole and are scrolled sideways. Both scroll bars are kept in view, so that
    // the room for text does not change with its length.
    mChoosed->setLineWrapMode(QPlainTextEdit::NoWrap);
    mChoosed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mChoosed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Read by startWorker() for every operation, signing as well as verification.
    cbCheckCRL = make<QCheckBox>("cbCheckCRL", tr("Check certificate revocation status"), page);
    cbCheckCRL->setGeometry(16, 222, 400, 22);
    // Covers the full width of the form, so that centring the text puts it in the middle of the
    // window.
    lblFinish = label("lblFinish", QString(), page, {0, 252, kFormWidth, 18});
    lblFinish->setAlignment(Qt::AlignCenter);
}

void TMainForm::createProgressPage() {
    lblProgress = label("lblProgress", QString(), TabSheet12, {0, 40, kFormWidth, 18});
    lblProgress->setAlignment(Qt::AlignCenter);
    Pie1 = make<TPie>("Pie1", TabSheet12);
    // (536 - 100) / 2 = 218 puts the pie in the middle.
    Pie1->setGeometry((kFormWidth - 100) / 2, 90, 100, 100);
    Pie1->setBrushColor(QColor(0, 0, 153));
    Pie1->setPenColor(Qt::black);
    // The end angle stays at 90 while Timer1Timer() lowers the start, so the pie opens from a
    // slice of one degree. The start runs 89, 86, 83 and so on down to -271, the first value below
    // the limit, and then returns to 89: 121 ticks, or about six seconds, a round. startProgress()
    // sets the start angle again for each operation, so 89 here should agree with its constant.
    Pie1->setEndAngle(90);
    Pie1->setStartAngle(89);
    // How far the engine is and what it does, as it reports them.
    lblProgressAmount = label("lblProgressAmount", QString(), TabSheet12, {0, 200, kFormWidth, 18});
    lblProgressAmount->setAlignment(Qt::AlignCenter);
    lblProgressPhase = label("lblProgressPhase", QString(), TabSheet12, {0, 220, kFormWidth, 18});
    lblProgressPhase->setAlignment(Qt::AlignCenter);

    // Turns the pie and notices the end of the operation.
    Timer1 = make<QTimer>("Timer1", this);
    // Not started here: startProgress() starts the timer and finishOperation() stops it. The
    // interval is also about how long the end of a worker can go unnoticed.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

// Nests its controls: the sheet holds the scroll area, which holds StatusContent, which holds the
// status panel and the two boxes of sample buttons. Inside the panel a grid places the rows, so
// that they can grow with their texts; the panel and the boxes themselves are placed by hand. The
// value labels start empty and are filled by applyStatus() and, after a verification, by
// showXadesFacts().
void TMainForm::createStatusPage() {
    // The page scrolls when the signatures of a validation make the status panel taller than
    // the page; otherwise it looks as it always did.
    sbStatus = make<QScrollArea>("sbStatus", TabSheet11);
    sbStatus->setFrameShape(QFrame::NoFrame);
    // When the vertical bar appears it covers part of the width, and the page becomes wider than
    // the view. No second bar is wanted for that, as the panels end at 16 + 504 = 520 and leave 16
    // pixels free.
    sbStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbStatus->viewport()->setAutoFillBackground(false);
    auto* pageLayout = new QVBoxLayout(TabSheet11);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(sbStatus);
    // Has no parent until setWidget() gives it to the scroll area, which then owns it.
    QWidget* page = make<QWidget>("StatusContent");
    page->setAutoFillBackground(false);
    // The scroll area does not resize its widget unless told to, so the page keeps this size, and
    // has to be resized in code when its content grows. The vertical bar appears once the page is
    // taller than the view.
    page->resize(kFormWidth, kStatusPageHeight);
    sbStatus->setWidget(page);

    gbStatus = make<QGroupBox>("gbStatus", tr(" Status "), page);
    gbStatus->setGeometry(16, kStatusPanelTop, 504, kStatusPanelHeight);
    // The verdict and the description wrap; the rows below them move down by the lines they
    // take, so that every text is shown whole.
    auto* rows = make<QWidget>("StatusRows", gbStatus);
    rows->setGeometry(12, 24, 480, kStatusRowsHeight);
    StatusRows = rows;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // value is the address of the form's member, so that one pass of the loop can both create a
    // label and store it where the other methods find it.
    struct Row {
        const char* captionName;
        const char* caption;
        const char* valueName;
        QLabel** value;
        bool wrap;
    };
    // QT_TR_NOOP only marks a caption for the translators; tr() in the loop looks the translation
    // up.
    const Row statusRows[] = {
        {"lblStatusCaption", QT_TR_NOOP("Status:"), "lblStatus", &lblStatus, true},
        {"lblStatusErrCodeCaption", QT_TR_NOOP("Error code:"), "lblStatusErrCode",
         &lblStatusErrCode, false},
        {"lblStatusErrDescCaption", QT_TR_NOOP("Error descripton:"), "lblStatusErrDesc",
         &lblStatusErrDesc, true},
    };
    int row = 0;
    for (const Row& r : statusRows) {
        auto* caption = make<QLabel>(r.captionName, tr(r.caption), rows);
        // A fixed width makes the values start at 110 + 4 = 114 in any language.
        caption->setFixedWidth(110);
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
        *r.value = make<QLabel>(r.valueName, QString(), rows);
        (*r.value)->setWordWrap(r.wrap);
        (*r.value)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(*r.value, row, 1);
        // Keeps the row's height even while its value is empty.
        grid->setRowMinimumHeight(row, 18);
        ++row;
    }
    // This row and those after it span both columns and start hidden. A hidden widget takes no
    // room in the grid, so the rows below it close up.
    lblStatusErrMsg = make<QLabel>("lblStatusErrMsg", QString(), rows);
    grid->addWidget(lblStatusErrMsg, row, 0, 1, 2);
    lblStatusErrMsg->hide();
    ++row;
    // Holds one line with the profile and signing time and, if there is a time-stamp, a second
    // one. showXadesFacts() shows it, and applyStatus() empties and hides it again for the next
    // result.
    lblStatusXades = make<QLabel>("lblStatusXades", QString(), rows);
    lblStatusXades->setWordWrap(true);
    grid->addWidget(lblStatusXades, row, 0, 1, 2);
    lblStatusXades->hide();
    ++row;
    lblStatusSignatures = make<QLabel>("lblStatusSignatures", QString(), rows);
    lblStatusSignatures->setWordWrap(true);
    lblStatusSignatures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(lblStatusSignatures, row, 0, 1, 2);
    lblStatusSignatures->hide();
    ++row;
    bReport = make<QPushButton>("bReport", tr("Report..."), rows);
    bReport->setFixedSize(75, 25);
    grid->addWidget(bReport, row, 0, 1, 2, Qt::AlignRight);
    bReport->hide();
    connect(bReport, &QPushButton::clicked, this, &TMainForm::bReportClick);
    // The row after the last one takes all spare height, so that the rows above stay together at
    // the top. The loop ends with row at 3 and three more steps bring it to 6, the row of the
    // button; the stretch goes to the empty row 7. A row added below the button has to raise this
    // number as well.
    grid->setRowStretch(row + 1, 1);
    // The values get all the width the captions leave, which is also where wrapped texts break.
    grid->setColumnStretch(1, 1);

    // Six buttons a row, each as wide as those of the button row below.
    const auto column = [](int index) { return QRect(12 + index * 81, 24, 75, 25); };
    gbDllSamples = make<QGroupBox>("gbDllSamples", tr(" Show code samples for DLL "), page);
    // Both sample boxes are placed by an offset from the top of the status panel and belong to no
    // layout, so a panel that grows does not push them down by itself.
    gbDllSamples->setGeometry(16, kStatusPanelTop + kDllSamplesBelow, 504, 56);
    Button7 = button("Button7", tr("VC++ 6"), gbDllSamples, column(0));
    bLanCpp = button("bLanCpp", tr("BCB 6"), gbDllSamples, column(1));
    Button8 = button("Button8", tr("Delphi"), gbDllSamples, column(2));
    bLanPython = button("bLanPython", tr("Python"), gbDllSamples, column(3));

    gbComSamples = make<QGroupBox>("gbComSamples", tr(" Show code samples for COM "), page);
    gbComSamples->setGeometry(16, kStatusPanelTop + kComSamplesBelow, 504, 56);
    bLanCCOM = button("bLanCCOM", tr("VC++ 6"), gbComSamples, column(0));
    bLanCppCOM = button("bLanCppCOM", tr("BCB 6"), gbComSamples, column(1));
    // There is no sample for this pairing.
    bLanCppCOM->setEnabled(false);
    bLanDelphi = button("bLanDelphi", tr("Delphi"), gbComSamples, column(2));
    bLanJScript = button("bLanJScript", tr("JScript"), gbComSamples, column(3));
    bLanVBScript = button("bLanVBScript", tr("VBScript"), gbComSamples, column(4));
    bLanPythonCOM = button("bLanPythonCOM", tr("Python"), gbComSamples, column(5));

    // bLanCppCOM is left out here, as it stays disabled.
    connect(Button7, &QPushButton::clicked, this, &TMainForm::Button7Click);
    connect(bLanCpp, &QPushButton::clicked, this, &TMainForm::bLanCppClick);
    connect(Button8, &QPushButton::clicked, this, &TMainForm::Button8Click);
    connect(bLanPython, &QPushButton::clicked, this, &TMainForm::bLanPythonClick);
    connect(bLanCCOM, &QPushButton::clicked, this, &TMainForm::bLanCCOMClick);
    connect(bLanDelphi, &QPushButton::clicked, this, &TMainForm::bLanDelphiClick);
    connect(bLanJScript, &QPushButton::clicked, this, &TMainForm::bLanJScriptClick);
    connect(bLanVBScript, &QPushButton::clicked, this, &TMainForm::bLanVBScriptClick);
    connect(bLanPythonCOM, &QPushButton::clicked, this, &TMainForm::bLanPythonCOMClick);
}

}  // namespace notar2::wizard
