// A wizard that signs and verifies for real: the engine loaded by the window, a certificate
// store with a signing certificate that the non-interactive picker chooses, and helpers that
// walk the pages, run an operation and read the status page.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Verifiers.h"
#include "WizardTest.h"
#include "pki/TestPki.h"

class QTreeWidgetItem;

namespace notar2::wizard::test {

struct StatusPage {
    QString status;
    QColor colour;
    QString code;
    QString description;
    QString message;  // the hidden label, always empty
};

class OperationTest : public WizardTest {
  public:
    OperationTest();

    // Starts the wizard on "Choose action" with `files` listed (written to the scratch folder
    // when they have content), the destination "signed.xml" unless `main` names another, and
    // no overwrite question.
    // `main` adds keys to [Main], `advanced` to [AdvancedOptions].
    void startWith(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& main = {}, const std::string& advanced = {});

    // Presses Next from "Choose action" to the summary; `onNodePage` acts on each node page
    // before Next is pressed there.
    void walkToSummary(const std::function<void()>& onNodePage = {});

    // Presses Sign or Verify on the summary and waits for the status page.
    void run();

    // From the status page: verifies `file` through the wizard.
    void verifyInWizard(const QString& file);

    StatusPage status();

    // Presses the sample button `name` of the status page and reads the sample window it
    // opens, then closes that: its caption and its text.
    std::pair<QString, QString> pressSampleButton(const char* name);

    // The node named by `names` from the tree's top node down, e.g. {"a", "c", "e"}.
    QTreeWidgetItem* node(const QStringList& names);
    // Clicks a node of the tree, with Ctrl held when `adding`.
    void pick(const QStringList& names, bool adding = false);

    QString path(const std::string& name) const { return file(name); }

    // xmlsec1 over `name` in the scratch folder, trusting the test root.
    notar2::test::ProgramRun xmlsec(const std::string& name, std::vector<std::string> options);

    notar2::test::TestStore store;
    notar2::test::TestHierarchy hierarchy;
    notar2::test::TestCertificate signer;
};

// The status page after a successful signing.
StatusPage signedStatus();
// After a failure with `code`, signing or verifying.
StatusPage failedStatus(bool signing, int code);
// After a valid signature was verified.
StatusPage validStatus();

// Checks that the status page shows each of its texts whole: the verdict and the description
// wrap, every label is as tall as its text needs at its width, the rows lie inside the status
// panel one below the other, and the panel above the sample buttons.
void expectStatusShownWhole(TMainForm& form);

bool operator==(const StatusPage& a, const StatusPage& b);
void PrintTo(const StatusPage& page, std::ostream* out);

}  // namespace notar2::wizard::test
