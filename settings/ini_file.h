#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace settings {

// An ini file edited in place. Sections and keys match without regard to case. Writing a key
// replaces only that key's line (or adds one); every other byte of the file - other sections,
// other keys, comments, blank lines, order, line ends - stays as it was. A section header is a
// line that starts with "[": the name stands between it and the first "]", and a comment may
// follow. A UTF-8 byte-order mark at the start of the file is kept and is no part of the first
// line.
class IniFile {
public:
    // Loads `path`. A missing file gives an empty document. Returns false when an existing file
    // cannot be read.
    bool load(const QString& path);

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    bool hasKey(const QString& section, const QString& key) const;
    // Writes `key`=`value` into `section`. A CR or LF in any of the three would start a line
    // that was never written (a section, a key): such a write is refused, leaving the document
    // as it was, and the result is false.
    bool writeString(const QString& section, const QString& key, const QString& value);

    // Writes the document to `path` atomically. Throws FileError.
    void save(const QString& path) const;
    // The same for stores whose failures are ignored: false when the file could not be written,
    // which then keeps what it held.
    bool trySave(const QString& path) const;

    QByteArray bytes() const;

private:
    QByteArray m_bom;          // a UTF-8 byte-order mark that opened the file, else empty
    QList<QByteArray> m_lines; // each line with its own line end, if it had one
};

// A switch as the settings files keep it: "1" on, "0" off; anything else reads as `fallback`.
inline bool switchFromText(const QString& text, bool fallback) {
    if (text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("0"))
        return false;
    return fallback;
}
inline QString switchText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Writes the keys of one section that differ from their defaults, and the keys the file already
// holds (a value put back to its default replaces the old one), so that a file that never held a
// key gains none for a default. Every key is tried; ok() is false when any write was refused.
class ChangedKeys {
public:
    ChangedKeys(IniFile& ini, QString section) : m_ini(ini), m_section(std::move(section)) {}
    void write(const QString& key, bool isDefault, const QString& value) {
        if (isDefault && !m_ini.hasKey(m_section, key))
            return;
        m_ok = m_ini.writeString(m_section, key, value) && m_ok;
    }
    bool ok() const { return m_ok; }

private:
    IniFile& m_ini;
    QString m_section;
    bool m_ok = true;
};

// Reads the ini file at `path`, lets `write` change the document, and writes it back atomically
// when its bytes changed (a missing file that gains nothing is not created). False when the file
// cannot be read (nothing is written then: that would throw away what was not read), when
// `write` refuses (nothing is written either), or when the file cannot be written (it keeps what
// it held).
bool editIniFile(const QString& path, const std::function<bool(IniFile&)>& write);

} // namespace settings
