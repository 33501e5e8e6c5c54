#include "SignedOutput.h"

#include <QSaveFile>
#include <QString>

#include <cstring>

namespace notar2::wizard {

std::string writeSignedDocument(const std::string& path, const char* text) {
    if (text == nullptr) {
        return "the engine returned no document";
    }
    QSaveFile file(QString::fromStdString(path));
    // A folder that may not be written to, holding a destination that may, is written in
    // place, as the user expects.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString().toStdString();
    }
    const auto size = static_cast<qint64>(std::strlen(text));
    if (file.write(text, size) != size) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString().toStdString();
    }
    return {};
}

}  // namespace notar2::wizard
