#include "settings/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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

// The file that a save replaces: `path` itself, or the regular file at the end of the symbolic
// links that `path` is. A save never replaces anything but a regular file (as root, a link to a
// device would otherwise put a file in the device's place) and never creates the missing end of
// a dangling link: those fail like any other write that cannot be done.
QString saveTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return path; // nothing of that name yet, or no such folder: the open tells which
    const bool link = S_ISLNK(st.st_mode);
    errno = 0;
    if (link && ::stat(name.constData(), &st) != 0)
        throwFileError(errno, path); // dangling link, or links in a loop
    if (S_ISDIR(st.st_mode))
        throwFileError(EISDIR, path);
    if (!S_ISREG(st.st_mode))
        throw FileError(kAccessDenied.toStdString()); // a FIFO, a device, a socket
    return link ? QFileInfo(path).canonicalFilePath() : path;
}

} // namespace

LineReader::LineReader(QIODevice& device, bool loneCrEndsLine)
    : m_device(device), m_loneCrEndsLine(loneCrEndsLine) {}

bool LineReader::fill() {
    if (m_pos < m_buffer.size())
        return true;
    constexpr qint64 kChunk = 64 * 1024;
    m_buffer.resize(kChunk);
    qint64 got = m_device.read(m_buffer.data(), kChunk);
    if (got < 0) {
        m_failed = true;
        got = 0;
    }
    m_buffer.resize(got);
    m_pos = 0;
    return got > 0;
}

bool LineReader::next(QByteArray& text, QByteArray& end) {
    text.clear();
    end.clear();
    // The text grows only up to the cap; the rest of a longer line passes through the chunk
    // buffer and is dropped.
    const auto keep = [&text](const char* from, qsizetype count) {
        text.append(from, std::min(count, kMaxLineLength - text.size()));
    };
    bool any = false;
    while (fill()) {
        any = true;
        const char* begin = m_buffer.constData() + m_pos;
        const char* stop = m_buffer.constData() + m_buffer.size();
        const char* hit = std::find_if(begin, stop, [](char c) { return c == '\n' || c == '\r'; });
        keep(begin, hit - begin);
        if (hit == stop) {
            m_pos = m_buffer.size();
            continue;
        }
        const char breakByte = *hit;
        m_pos = hit - m_buffer.constData() + 1;
        if (breakByte == '\n') {
            end = QByteArrayLiteral("\n");
            return true;
        }
        if (fill() && m_buffer.at(m_pos) == '\n') {
            ++m_pos;
            end = QByteArrayLiteral("\r\n");
            return true;
        }
        if (m_loneCrEndsLine) {
            end = QByteArrayLiteral("\r");
            return true;
        }
        keep("\r", 1);
    }
    return any;
}

bool readLines(const QString& path, int maxLines, QStringList& lines) {
    lines.clear();
    // Only a regular file is read; anything else (a FIFO, which would block, a folder, a device)
    // reads as missing.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // On a read error the lines read before it are kept.
    LineReader reader(file, false);
    QByteArray text;
    QByteArray end;
    while (lines.size() < maxLines && reader.next(text, end))
        lines.append(QString::fromLatin1(text));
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
    const QString target = saveTarget(path);
    // errno is cleared before each step and read right after it fails, before anything else can
    // overwrite it. A QSaveFile that is not committed removes its temporary file when destroyed,
    // so every throw below leaves the old file as it was.
    QSaveFile file(target);
    // Where the folder forbids the new file beside the old one but the file itself is writable,
    // the file is written in place: never worse than a plain write.
    file.setDirectWriteFallback(QFileInfo(target).isFile());
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        throwFileError(errno, target);
    errno = 0;
    if (file.write(bytes) != bytes.size())
        throwFileError(errno, target);
    // Flushed here rather than inside commit() so that a full disk is seen with its own errno.
    errno = 0;
    if (!file.flush())
        throwFileError(errno, target);
    errno = 0;
    if (!file.commit())
        throwFileError(errno, target);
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
