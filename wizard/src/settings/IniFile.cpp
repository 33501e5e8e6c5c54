/*
 * Holds an INI file in memory as sections and entries in their file order, with case-folded names
 * mapped to positions for lookup. load reads a file and passes its text to parse, and text()
 * produces the file's form again. The typed readers all go through find and the typed writers
 * through writeString, so lookup rules live in one place. Writing changes only the object; saving
 * what text() returns is up to the caller.
 */
#include "IniFile.h"

#include <QFile>

#include <limits>
#include <optional>
#include <utility>

namespace notar2::wizard {
namespace {

// Section and key names compare as Qt's case-insensitive comparison does.
QString folded(const QString& name) { return name.toCaseFolded(); }

// The value of an ASCII digit in `base` (10 or 16), or -1.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9') {
        value = u - u'0';
    } else if (u >= u'a' && u <= u'f') {
        value = u - u'a' + 10;
    } else if (u >= u'A' && u <= u'F') {
        value = u - u'A' + 10;
    }
    // The base test also rejects letters in decimal: 'a' gives 10, which is not below 10, so the
    // result is -1.
    return value < base ? value : -1;
}

}  // namespace

// The whole text must be a number: "12abc" and "-0x10" fail. On failure `value` is left untouched.
bool parseProfileInteger(const QString& text, int& value) {
    const QString trimmed = text.trimmed();
    const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    qsizetype position = hex ? 2 : 0;
    bool negative = false;
    if (!hex && position < trimmed.size() &&
        (trimmed[position] == QLatin1Char('-') || trimmed[position] == QLatin1Char('+'))) {
        negative = trimmed[position] == QLatin1Char('-');
        ++position;
    }
    // No digits are left for an empty text, a lone sign or a bare "0x".
    if (position == trimmed.size()) {
        return false;
    }
    const int base = hex ? 16 : 10;
    // Hexadecimal values name bit patterns, so they may fill all 32 bits: 0xFFFFFFFF is -1.
    const qint64 limit = hex ? qint64{std::numeric_limits<quint32>::max()}
                             : qint64{std::numeric_limits<int>::max()} + (negative ? 1 : 0);
    qint64 number = 0;
    for (; position < trimmed.size(); ++position) {
        const int digit = digitValue(trimmed[position], base);
        if (digit < 0) {
            return false;
        }
        number = number * base + digit;
        // Checking after each digit keeps `number` near 32 bits, so the 64-bit arithmetic cannot
        // overflow however long the text is.
        if (number > limit) {
            return false;
        }
    }
    // Negating in 64 bits lets -2147483648 through, whose positive counterpart does not fit an
    // int.
    value = hex ? static_cast<int>(static_cast<quint32>(number))
                : static_cast<int>(negative ? -number : number);
    return true;
}

IniFile::Entry* IniFile::Section::find(const QString& key) {
    // Casting const away is allowed here because this overload runs only on a non-const section.
    return const_cast<Entry*>(std::as_const(*this).find(key));
}

const IniFile::Entry* IniFile::Section::find(const QString& key) const {
    const auto at = positions.constFind(folded(key));
    return at != positions.cend() ? &entries[*at] : nullptr;
}

void IniFile::Section::append(const QString& key, const QString& value) {
    // The size before the push is the new entry's index, so this line must come first. Callers
    // look the key up beforehand; append does not check for duplicates.
    positions.insert(folded(key), entries.size());
    entries.push_back({key, value});
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    const auto at = sectionPositions_.constFind(folded(name));
    return at != sectionPositions_.cend() ? &sections_[*at] : nullptr;
}

// Finds or creates the section. The reference holds only until another section is added.
IniFile::Section& IniFile::sectionNamed(const QString& name) {
    const QString key = folded(name);
    const auto at = sectionPositions_.constFind(key);
    if (at != sectionPositions_.cend()) {
        return sections_[*at];
    }
    sectionPositions_.insert(key, sections_.size());
    sections_.push_back({name, {}, {}});
    return sections_.back();
}

IniFile IniFile::parse(const QString& text) {
    IniFile file;
    // An index, not a pointer: a new section may move the others.
    std::optional<std::size_t> current;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const Section& section = file.sectionNamed(line.mid(1, line.size() - 2).trimmed());
            // The distance from the first element is the section's index, for a found section as
            // well as a new one.
            current = static_cast<std::size_t>(&section - file.sections_.data());
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines before the first section header, lines without '=' and lines that begin with
        // it.
        if (!current || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        Section& section = file.sections_[*current];
        // The first of two equal keys is the one a reader sees; keep it.
        if (section.find(key) == nullptr) {
            // Only the first '=' separates, so "a = b=c" stores "b=c" under "a".
            section.append(key, line.mid(equals + 1).trimmed());
        }
    }
    return file;
}

IniFile IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened gives an empty object, so every read returns its fallback.
        return {};
    }
    return parse(QString::fromUtf8(file.readAll()));
}

// Comments and skipped lines were not kept by parse, so they do not reappear here.
QString IniFile::text() const {
    QString out;
    for (const Section& section : sections_) {
        if (!out.isEmpty()) {
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('[') + section.name + QLatin1String("]\n");
        for (const Entry& entry : section.entries) {
            out += entry.key + QLatin1Char('=') + entry.value + QLatin1Char('\n');
        }
    }
    return out;
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const {
    const Section* found = findSection(section);
    return found != nullptr ? found->find(key) : nullptr;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    const Entry* entry = find(section, key);
    return entry != nullptr ? entry->value : fallback;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    const Entry* entry = find(section, key);
    int value = 0;
    // The fallback covers a malformed number as well as a missing key.
    return entry != nullptr && parseProfileInteger(entry->value, value) ? value : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    // Any non-zero number counts as true; a word such as "yes" is no number and gives the
    // fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Section& target = sectionNamed(section);
    if (Entry* entry = target.find(key)) {
        // An existing entry keeps its place and the spelling of its key.
        entry->value = value;
    } else {
        target.append(key, value);
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

}  // namespace notar2::wizard
