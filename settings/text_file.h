#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QIODevice;

namespace settings {

// A settings file could not be written. what() is the system's input/output text shown to the
// operator, e.g. "File access denied".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most bytes of a line's text that the readers keep. Real lines are far shorter; the rest of
// a longer line is skipped without being held in memory, so a settings file with a huge line
// reads as quickly as a normal one.
inline constexpr qsizetype kMaxLineLength = 4096;

// Reads the lines of a file in chunks. A line ends at LF or CR LF and, for ini files, also at a
// CR that no LF follows (else such a CR is text).
class LineReader {
public:
    LineReader(QIODevice& device, bool loneCrEndsLine);

    // The next line: its text, cut to kMaxLineLength bytes, and the bytes that ended it ("\n",
    // "\r\n", "\r", or none at the end of the file). False when no line is left or the device
    // fails (see failed()).
    bool next(QByteArray& text, QByteArray& end);
    bool failed() const { return m_failed; }

private:
    bool fill(); // true when at least one unread byte is in m_buffer

    QIODevice& m_device;
    bool m_loneCrEndsLine;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Reads up to maxLines lines of an 8-bit (Latin-1) text file. A line ends at LF or CR LF; the
// break is not part of the value. Lines the file does not have are not in the result (callers
// treat them as empty). Returns false when the file does not exist or cannot be opened; on a read
// error the lines read so far are kept in `lines`.
bool readLines(const QString& path, int maxLines, QStringList& lines);

// Writes every line followed by CR LF as Latin-1. The new content is written beside the old file
// and replaces it in one step, so a failed write leaves the old file whole. Throws FileError.
void writeLines(const QString& path, const QStringList& lines);

// Writes raw bytes the same atomic way. Throws FileError.
void writeBytes(const QString& path, const QByteArray& bytes);

// The path of the file in `folder` whose name equals `name` without regard to case (an exact
// match wins), or an empty string when there is none.
QString findFileIgnoringCase(const QString& folder, const QString& name);

} // namespace settings
