// A profile file of sections and "key=value" lines, kept in memory in writing order.
//
// Section and key names compare without regard to case, as profile files always have; a key
// written to an existing section goes to that section's end, and a new section goes to the
// end of the file, so the text comes out in the order the keys were written.
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <vector>

namespace notar2::wizard {

class IniFile {
  public:
    // Parses `text`; lines that are neither a section header nor "key=value" are skipped.
    static IniFile parse(const QString& text);
    // Reads `path`; a file that is missing or unreadable gives an empty profile.
    static IniFile load(const QString& path);

    QString text() const;

    // The value as written, without the spaces around it; `fallback` when the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // A decimal or "0x" hexadecimal integer; `fallback` when missing or not a number.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // An integer where anything but 0 means true.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

  private:
    struct Entry {
        QString key;
        QString value;
    };
    // Names are looked up through their case-folded form, so a file with thousands of keys
    // (a long file list) is read and written in linear time.
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, std::size_t> positions;  // folded key -> index in entries

        Entry* find(const QString& key);
        const Entry* find(const QString& key) const;
        void append(const QString& key, const QString& value);
    };

    const Section* findSection(const QString& name) const;
    Section& sectionNamed(const QString& name);  // made at the end when missing
    const Entry* find(const QString& section, const QString& key) const;

    std::vector<Section> sections_;
    QHash<QString, std::size_t> sectionPositions_;  // folded name -> index in sections_
};

// The integer rule of profile files: optional sign and decimal digits, or "0x" and
// hexadecimal digits; anything else, or a value out of range, is not a number.
bool parseProfileInteger(const QString& text, int& value);

}  // namespace notar2::wizard
