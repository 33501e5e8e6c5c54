#include "IniFile.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace notar2::wizard {
namespace {

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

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
    return value < base ? value : -1;
}

}  // namespace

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
        if (number > limit) {
            return false;
        }
    }
    value = hex ? static_cast<int>(static_cast<quint32>(number))
                : static_cast<int>(negative ? -number : number);
    return true;
}

IniFile IniFile::parse(const QString& text) {
    IniFile file;
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            auto it = std::find_if(file.sections_.begin(), file.sections_.end(),
                                   [&](const Section& s) { return sameName(s.name, name); });
            if (it == file.sections_.end()) {
                file.sections_.push_back({name, {}});
                current = &file.sections_.back();
            } else {
                current = &*it;
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (current == nullptr || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The first of two equal keys is the one a reader sees; keep it.
        const bool seen = std::any_of(current->entries.begin(), current->entries.end(),
                                      [&](const Entry& e) { return sameName(e.key, key); });
        if (!seen) {
            current->entries.push_back({key, value});
        }
    }
    return file;
}

IniFile IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parse(QString::fromUtf8(file.readAll()));
}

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
    for (const Section& s : sections_) {
        if (!sameName(s.name, section)) {
            continue;
        }
        for (const Entry& e : s.entries) {
            if (sameName(e.key, key)) {
                return &e;
            }
        }
    }
    return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    const Entry* entry = find(section, key);
    return entry != nullptr ? entry->value : fallback;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    const Entry* entry = find(section, key);
    int value = 0;
    return entry != nullptr && parseProfileInteger(entry->value, value) ? value : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    auto s = std::find_if(sections_.begin(), sections_.end(), [&](const Section& candidate) {
        return sameName(candidate.name, section);
    });
    if (s == sections_.end()) {
        sections_.push_back({section, {}});
        s = std::prev(sections_.end());
    }
    auto e = std::find_if(s->entries.begin(), s->entries.end(),
                          [&](const Entry& candidate) { return sameName(candidate.key, key); });
    if (e == s->entries.end()) {
        s->entries.push_back({key, value});
    } else {
        e->value = value;
    }
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeInteger(section, key, value ? 1 : 0);
}

}  // namespace notar2::wizard
