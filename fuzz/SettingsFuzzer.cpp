// Reads a fuzzed wizard settings file, then writes the settings back and reads them again:
// what was written must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "settings/IniFile.h"
#include "settings/WizardSettings.h"

using notar2::wizard::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto settings = notar2::wizard::readSettings(IniFile::parse(text));
    IniFile written;
    notar2::wizard::writeSettings(settings, written);
    IniFile again;
    notar2::wizard::writeSettings(notar2::wizard::readSettings(IniFile::parse(written.text())),
                                  again);
    if (again.text() != written.text()) {
        std::abort();  // the settings file does not read back what it wrote
    }
    return 0;
}
