#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace settings {

// An ini file edited in place. Sections and keys match without regard to case. Writing a key
// replaces only that key's line (or adds one); every other byte of the file - other sections,
// other keys, comments, blank lines, order, line ends - stays as it was.
class IniFile {
public:
    // Loads `path`. A missing file gives an empty document. Returns false when an existing file
    // cannot be read.
    bool load(const QString& path);

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    bool hasKey(const QString& section, const QString& key) const;
    void writeString(const QString& section, const QString& key, const QString& value);

    // Writes the document to `path` atomically. Throws FileError.
    void save(const QString& path) const;

    QByteArray bytes() const;

private:
    QList<QByteArray> m_lines; // each line with its own line end, if it had one
};

} // namespace settings
