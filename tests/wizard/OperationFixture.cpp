/*
 * Takes a wizard window through whole signings and verifications and reads the result off its
 * status page. The constructor fills a certificate store and the environment. After that the order
 * of calls is startWith, walkToSummary, run and status; verifyInWizard goes round once more from
 * the status page that a run ended on. The steps share the window and its current page, and
 * several of them assert the page they begin on. A failed ASSERT leaves just the helper it stands
 * in, so the test itself goes on to its next line.
 */
#include "OperationFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

#include "notar2/ResultTexts.h"
#include "qt/ModalDriver.h"

namespace notar2::wizard::test {

using notar2::test::named;

OperationTest::OperationTest() : store(scratch.path() / "store") {
    hierarchy.install(store);
    signer = hierarchy.issue(named("Wizard Signer"));
    store.addToMy(signer, "signer");
    // The environment outlives the test, so every construction overwrites the variable; a test
    // that picked another certificate leaves nothing behind for the next one.
    setenv("NOTAR2_CERT", signer.thumbprintHex().c_str(), 1);
    // These two files are what xmlsec() hands over as trusted root and untrusted intermediate.
    scratch.write("root.pem", hierarchy.root.pem());
    scratch.write("intermediate.pem", hierarchy.intermediate.pem());
}

// `main` and `advanced` must end each of their lines with a newline, because further keys are
// appended straight after them.
void OperationTest::startWith(const std::vector<std::pair<std::string, std::string>>& files,
                              const std::string& main, const std::string& advanced) {
    // `main` comes first, so that its keys are the ones read.
    std::string settings = "[Main]\n" + main;
    const std::pair<const char*, std::string> defaults[] = {
        {"ShowWelcomeScreen", "0"},
        {"SaveFileWarning", "0"},
        {"CheckCRL", "0"},
        {"SaveFileName", path("signed.xml").toStdString()},
    };
    for (const auto& [key, value] : defaults) {
        // A default is added when its key does not occur in `main`. With
        // "SaveFileName=/dev/full\n" the destination signed.xml is left out and the other three
        // defaults still go in.
        if (main.find(std::string(key) + "=") == std::string::npos) {
            settings += std::string(key) + "=" + value + "\n";
        }
    }
    settings += "FilesToSignCount=" + std::to_string(files.size()) + "\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, content] = files[i];
        // A name with "://" is an address: it is listed as given and no file is written for it.
        const bool local = name.find("://") == std::string::npos;
        // Empty content leaves the file to the test, which may have made it beforehand, such as a
        // very large one.
        if (local && !content.empty()) {
            scratch.write(name, content);
        }
        settings += "FileToSign" + std::to_string(i + 1) + "=" +
                    (local ? path(name).toStdString() : name) + "\n";
    }
    if (!advanced.empty()) {
        settings += "[AdvancedOptions]\n" + advanced;
    }
    writeSettings(settings);
    start();
    ASSERT_EQ(page(), "TabSheet1");
}

void OperationTest::walkToSummary(const std::function<void()>& onNodePage) {
    // The number of pages depends on the settings, so the walk goes by the page reached; the limit
    // of 20 presses ends a walk that is stuck on a page.
    for (int presses = 0; page() != "TabSheet9"; ++presses) {
        ASSERT_LT(presses, 20) << "the summary is never reached; now on " << page().toStdString();
        if (page() == "TabSheet7" && onNodePage) {
            onNodePage();
        }
        const QString before = page();
        // A message shown during the press means that the page objected, so the count must be the
        // same before and after; the failure then quotes the messages.
        const qsizetype messages = dialogs.messages.size();
        next();
        ASSERT_EQ(dialogs.messages.size(), messages)
            << "on " << before.toStdString() << ": " << dialogs.messages.join('\n').toStdString();
    }
}

void OperationTest::run() {
    ASSERT_EQ(page(), "TabSheet9");
    next();
    // Both conditions are needed: the worker has to be gone and the status page shown before a
    // test reads the result or starts another operation.
    ASSERT_TRUE(waitUntil([&] { return form().worker() == nullptr && page() == "TabSheet11"; }))
        << "the operation never ended";
}

void OperationTest::verifyInWizard(const QString& file) {
    ASSERT_EQ(page(), "TabSheet11");
    next();
    click("RadioButton2");
    next();
    type("edValidateFile", file);
    next();
    run();
}

// The colour comes from the label's own palette, so it is the colour the verdict is drawn in.
StatusPage OperationTest::status() {
    auto* label = control<QLabel>("lblStatus");
    return {label->text(), label->palette().color(QPalette::WindowText),
            control<QLabel>("lblStatusErrCode")->text(),
            control<QLabel>("lblStatusErrDesc")->text(),
            control<QLabel>("lblStatusErrMsg")->text()};
}

std::pair<QString, QString> OperationTest::pressSampleButton(const char* name) {
    QString caption;
    QString text;
    // The driver has to exist before the click, since its callback reads the window and closes it
    // while the click is still being handled.
    notar2::test::ModalDriver driver([&](QWidget* window) {
        caption = window->windowTitle();
        text = window->findChild<QPlainTextEdit*>(QStringLiteral("mCode"))->toPlainText();
        window->close();
    });
    click(name);
    EXPECT_TRUE(driver.ran()) << name << " showed no window";
    EXPECT_FALSE(code.isVisible());
    return {caption, text};
}

// Goes down one level for each name and takes the first child with that text. The result is null
// when the top node or a later name does not match.
QTreeWidgetItem* OperationTest::node(const QStringList& names) {
    auto* tree = control<QTreeWidget>("tvNodes");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    if (item == nullptr || item->text(0) != names.value(0)) {
        return nullptr;
    }
    for (int level = 1; level < names.size() && item != nullptr; ++level) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < item->childCount() && found == nullptr; ++i) {
            if (item->child(i)->text(0) == names.at(level)) {
                found = item->child(i);
            }
        }
        item = found;
    }
    return item;
}

void OperationTest::pick(const QStringList& names, bool adding) {
    auto* tree = control<QTreeWidget>("tvNodes");
    QTreeWidgetItem* item = node(names);
    ASSERT_NE(item, nullptr) << "no node " << names.join('/').toStdString();
    // The item must be scrolled into view first, because the click goes to its rectangle within
    // the viewport.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton,
                      adding ? Qt::ControlModifier : Qt::KeyboardModifiers(),
                      tree->visualItemRect(item).center());
}

notar2::test::ProgramRun OperationTest::xmlsec(const std::string& name,
                                               std::vector<std::string> options) {
    // The trust options are appended to the caller's, so a test passes just what is special to its
    // signature.
    options.insert(options.end(),
                   {"--trusted-pem", (scratch.path() / "root.pem").string(), "--untrusted-pem",
                    (scratch.path() / "intermediate.pem").string()});
    return notar2::test::xmlsecVerify(scratch.path() / name, options);
}

StatusPage signedStatus() {
    return {"Data successfully signed.", QColor(Qt::darkGreen), "None", "None", ""};
}

// Statuses are compared letter for letter, so this text has to keep the page's own spelling.
StatusPage validStatus() {
    return {"Signature is valid [cerificate (if any) diagnostic check && signature verification].",
            QColor(Qt::darkGreen), "None", "None", ""};
}

StatusPage failedStatus(bool signing, int code) {
    return {signing ? "There was an error during signing process."
                    : "Signature is not valid [cerificate (if any) diagnostic check && signature "
                      "verification].",
            QColor(Qt::red), QString::number(code), QString::fromStdString(codeText(code)), ""};
}

void expectStatusShownWhole(TMainForm& form) {
    // Texts set just before leave layout requests in the event queue; they are delivered here so
    // that the sizes measured below belong to the new texts.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto find = [&](const char* name) {
        auto* widget = form.findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    QWidget* panel = find("gbStatus");
    const QRect inside = panel->contentsRect();
    // One above the first inner row, so that a label starting exactly at the panel's inner top
    // passes the strict comparison.
    int above = inside.top() - 1;
    for (const char* name : {"lblStatus", "lblStatusErrCode", "lblStatusErrDesc"}) {
        SCOPED_TRACE(name);
        auto* label = qobject_cast<QLabel*>(find(name));
        ASSERT_NE(label, nullptr);
        const QRect at(label->mapTo(panel, QPoint(0, 0)), label->size());
        EXPECT_TRUE(inside.contains(at)) << label->text().toStdString();
        EXPECT_GT(at.top(), above) << "overlaps the row above";
        above = at.bottom();
        // The code is a short text on one line, so its width is checked instead of its wrapping.
        // The std::string makes this a comparison of text, not of pointers.
        if (name != std::string("lblStatusErrCode")) {
            EXPECT_TRUE(label->wordWrap());
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().toStdString();
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
    // A verified XAdES signature's facts, when shown, come below the rows, whole.
    auto* xades = qobject_cast<QLabel*>(find("lblStatusXades"));
    if (xades != nullptr && xades->isVisible()) {
        const QRect at(xades->mapTo(panel, QPoint(0, 0)), xades->size());
        EXPECT_TRUE(inside.contains(at)) << xades->text().toStdString();
        EXPECT_GT(at.top(), above) << "overlaps the row above";
        EXPECT_GE(xades->height(), xades->heightForWidth(xades->width()))
            << xades->text().toStdString();
    }
    EXPECT_LT(panel->geometry().bottom(), find("gbDllSamples")->geometry().top());
    EXPECT_LT(find("gbDllSamples")->geometry().bottom(), find("gbComSamples")->geometry().top());
    EXPECT_TRUE(panel->parentWidget()->rect().contains(find("gbComSamples")->geometry()));
}

bool operator==(const StatusPage& a, const StatusPage& b) {
    return a.status == b.status && a.colour == b.colour && a.code == b.code &&
           a.description == b.description && a.message == b.message;
}

// Must stay in the namespace of StatusPage, where GoogleTest finds it by argument-dependent lookup
// when a comparison fails.
void PrintTo(const StatusPage& page, std::ostream* out) {
    *out << "{" << page.status.toStdString() << " (" << page.colour.name().toStdString()
         << "), code " << page.code.toStdString() << ", " << page.description.toStdString()
         << ", message \"" << page.message.toStdString() << "\"}";
}

}  // namespace notar2::wizard::test
