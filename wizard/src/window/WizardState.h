// What the wizard remembers while the user walks its pages, besides its controls.  The
// values survive page changes and repeated runs within one program run; only the steps of
// the page flow change them.
#pragma once

#include <QString>

namespace notar2::wizard {

struct WizardState {
    int nodesPageFrom = 0;    // page that last loaded the node page: 6 or 10
    int summaryPageFrom = 0;  // page from which the summary was last built: 4 or 8
    int keyTypePageFrom = 0;  // page from which the key page was entered: 2, 3, 6, 7 or 10
    bool allXml = false;      // every listed file is an XML document
    bool noXml = false;       // no listed file is an XML document
    int fileIndex = 0;        // position in the list while several files get their nodes
    QString nodePaths;        // nodes chosen in one XML document
    QString multiNodePaths;   // one group per XML document, each ended by "@"
    bool askOnDuplicate = true;
    bool askOnOverwrite = true;
    QString password;  // HMAC password; empty when signing with a certificate

    // The last operation started, kept for the code samples.
    int lastOperation = 0;  // an Operation's number
    QString lastFileNames;
    QString lastNodePaths;
    int lastSigType = 0;
    QString lastDigest;  // engine name of a digest other than SHA-1, else empty
};

}  // namespace notar2::wizard
