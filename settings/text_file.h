#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace settings {

// A settings file could not be written. what() is the system's input/output text shown to the
// operator, e.g. "File access denied".
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
