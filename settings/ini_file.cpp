#include "settings/ini_file.h"

#include "settings/text_file.h"

#include <QFile>
#include <QFileInfo>

namespace settings {

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The bytes that end `line`: CR LF, LF, a lone CR on an unterminated last line, or nothing.
QByteArray lineEnd(const QByteArray& line) {
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (line.endsWith('\n'))
        return QByteArrayLiteral("\n");
    if (line.endsWith('\r'))
        return QByteArrayLiteral("\r");
    return {};
}

// The line without its line end and without the blanks around it.
QByteArray content(const QByteArray& line) {
    return trimBlanks(line.first(line.size() - lineEnd(line).size()));
}

// Names compare like Windows profile names: ASCII letters without regard to case, all other
// bytes exactly.
bool sameName(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool isComment(const QByteArray& text) {
    return text.startsWith(';') || text.startsWith('#');
}

// Sets `name` and returns true when `text` is a section header: the name is what stands between
// the opening bracket and the first closing one; the rest of the line (a comment, as a rule) is
// no part of it.
bool sectionName(const QByteArray& text, QByteArray& name) {
    if (!text.startsWith('['))
        return false;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return false;
    name = trimBlanks(text.mid(1, close - 1));
    return true;
}

// Sets `key` and `value` and returns true when `text` is a key line.
bool keyLine(const QByteArray& text, QByteArray& key, QByteArray& value) {
    if (isComment(text))
        return false;
    const qsizetype equals = text.indexOf('=');
    if (equals <= 0)
        return false;
    key = trimBlanks(text.first(equals));
    value = trimBlanks(text.mid(equals + 1));
    return !key.isEmpty();
}

struct Section {
    qsizetype header = -1; // index of the header line, -1 when the section is missing
    qsizetype end = 0;     // index of the line after the section
};

Section findSection(const QList<QByteArray>& lines, const QByteArray& wanted) {
    Section found;
    QByteArray name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!sectionName(content(lines[i]), name))
            continue;
        if (found.header >= 0) {
            found.end = i;
            return found;
        }
        if (sameName(name, wanted))
            found.header = i;
    }
    found.end = lines.size();
    return found;
}

// Index of the first line of `section` holding `wanted`, or -1; `value` receives its value.
qsizetype findKey(const QList<QByteArray>& lines, const Section& section, const QByteArray& wanted,
                  QByteArray& value) {
    QByteArray key;
    for (qsizetype i = section.header + 1; i < section.end; ++i) {
        if (keyLine(content(lines[i]), key, value) && sameName(key, wanted))
            return i;
    }
    return -1;
}

} // namespace

bool IniFile::load(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        m_bom.clear();
        m_lines.clear();
        return true;
    }
    // Only a regular file is opened: a FIFO would block the program, a folder cannot be read.
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    // A UTF-8 byte-order mark that editors put at the start is kept as it is, apart from the
    // lines, so that the first line reads (and is written back) without it.
    m_bom.clear();
    m_lines.clear();
    if (file.peek(kByteOrderMark.size()) == kByteOrderMark)
        m_bom = file.read(kByteOrderMark.size());

    // A line ends at LF, at CR LF or at a lone CR, so that a key written after a line ended by a
    // lone CR starts a line of its own and reads back as its own line. An over-long line keeps
    // only its first bytes (and is written back so).
    LineReader reader(file, true);
    QByteArray text;
    QByteArray end;
    while (reader.next(text, end))
        m_lines.append(text + end);
    return !reader.failed();
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Section found = findSection(m_lines, section.toLatin1());
    if (found.header < 0)
        return defaultValue;
    QByteArray value;
    if (findKey(m_lines, found, key.toLatin1(), value) < 0)
        return defaultValue;
    return QString::fromLatin1(value);
}

bool IniFile::hasKey(const QString& section, const QString& key) const {
    const Section found = findSection(m_lines, section.toLatin1());
    QByteArray value;
    return found.header >= 0 && findKey(m_lines, found, key.toLatin1(), value) >= 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const auto breaksLine = [](const QString& text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    const QByteArray newLine = key.toLatin1() + '=' + value.toLatin1();
    const Section found = findSection(m_lines, section.toLatin1());

    if (found.header < 0) {
        // A new section goes at the end, set off from the text before it by a blank line.
        if (!m_lines.isEmpty()) {
            if (lineEnd(m_lines.last()).isEmpty())
                m_lines.last() += "\r\n";
            m_lines.append(QByteArrayLiteral("\r\n"));
        }
        m_lines.append('[' + section.toLatin1() + "]\r\n");
        m_lines.append(newLine + "\r\n");
        return true;
    }

    QByteArray oldValue;
    const qsizetype existing = findKey(m_lines, found, key.toLatin1(), oldValue);
    if (existing >= 0) {
        m_lines[existing] = newLine + lineEnd(m_lines[existing]);
        return true;
    }

    // A new key follows the last key of the section, ahead of the blank lines and comments
    // that set the section off from the next one.
    qsizetype last = found.header;
    for (qsizetype i = found.header + 1; i < found.end; ++i) {
        const QByteArray text = content(m_lines[i]);
        if (!text.isEmpty() && !isComment(text))
            last = i;
    }
    if (lineEnd(m_lines[last]).isEmpty())
        m_lines[last] += "\r\n";
    m_lines.insert(last + 1, newLine + "\r\n");
    return true;
}

void IniFile::save(const QString& path) const {
    writeBytes(path, bytes());
}

bool IniFile::trySave(const QString& path) const {
    try {
        save(path);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

QByteArray IniFile::bytes() const {
    QByteArray all = m_bom;
    for (const QByteArray& line : m_lines)
        all += line;
    return all;
}

bool editIniFile(const QString& path, const std::function<bool(IniFile&)>& write) {
    IniFile ini;
    if (!ini.load(path))
        return false;
    const QByteArray before = ini.bytes();
    if (!write(ini))
        return false;
    return ini.bytes() == before || ini.trySave(path);
}

} // namespace settings
