#include "settings/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

namespace settings {

namespace {

const QString kAccessDenied = QStringLiteral("File access denied");
const QString kDiskFull = QStringLiteral("Disk full");
const QString kFileNotFound = QStringLiteral("File not found");

QString ioErrorText(int number) {
    return QStringLiteral("I/O error %1").arg(number);
}

// When the failing call left no usable error number (QSaveFile refuses some targets itself,
// without a failing system call), the reason is read off the target and its folder.
QString textFromFileSystem(const QString& path) {
    const QFileInfo target(path);
    if (target.isDir())
        return kAccessDenied;
    if (target.exists() && !target.isWritable())
        return kAccessDenied;
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return kFileNotFound;
    if (!folder.isDir())
        return ioErrorText(ENOTDIR);
    if (!folder.isWritable())
        return kAccessDenied;
    return ioErrorText(EIO);
}

// The operator sees the short input/output texts of the classic Pascal runtime.
QString errorText(int number, const QString& path) {
    switch (number) {
    case 0:
        return textFromFileSystem(path);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a folder in place of the file: Windows reports that as access denied
        return kAccessDenied;
    case ENOSPC:
        return kDiskFull;
    case ENOENT:
        return kFileNotFound;
    default:
        return ioErrorText(number);
    }
}

[[noreturn]] void throwFileError(int number, const QString& path) {
    throw FileError(errorText(number, path).toStdString());
}

} // namespace

bool readLines(const QString& path, int maxLines, QStringList& lines) {
    lines.clear();
    // Only a regular file is read; anything else (a FIFO, which would block, a folder, a device)
    // reads as missing.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (lines.size() < maxLines && !file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.isEmpty() && file.error() != QFileDevice::NoError)
            break; // keep what was read before the error
        if (line.endsWith('\n')) {
            line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
        }
        lines.append(QString::fromLatin1(line));
    }
    return true;
}

void writeLines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    writeBytes(path, bytes);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    // errno is cleared before each step and read right after it fails, before anything else can
    // overwrite it. A QSaveFile that is not committed removes its temporary file when destroyed,
    // so every throw below leaves the old file as it was.
    QSaveFile file(path);
    // Where the folder forbids the new file beside the old one but the file itself is writable,
    // the file is written in place: never worse than a plain write. Not for anything but a
    // regular file (opening a FIFO for writing would block).
    const QFileInfo target(path);
    file.setDirectWriteFallback(target.isFile());
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throwFileError(errno, path);
    errno = 0;
    if (file.write(bytes) != bytes.size())
        throwFileError(errno, path);
    // Flushed here rather than inside commit() so that a full disk is seen with its own errno.
    errno = 0;
    if (!file.flush())
        throwFileError(errno, path);
    errno = 0;
    if (!file.commit())
        throwFileError(errno, path);
}

QString findFileIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);

    QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(entries.begin(), entries.end());
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

} // namespace settings
