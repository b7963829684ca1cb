#pragma once

#include "settings/text_file.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// A property that does not hold ends the run like a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// One folder for the whole run; each input replaces the file in it.
inline const QString& folder() {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    static const QString path = dir.path();
    return path;
}

inline QString filePath(const QString& name) {
    return folder() + QLatin1Char('/') + name;
}

inline void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray readRaw(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QByteArray fromData(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The values of the first `count` lines of a text file as its readers see them: a line ends at
// LF, a CR right before that LF belongs to the break, and a value keeps at most its first
// settings::kMaxLineLength bytes. Written without the readers' code.
inline QList<QByteArray> expectedLines(const QByteArray& bytes, int count) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (lines.size() < count && start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            lines.append(bytes.mid(start, settings::kMaxLineLength));
            break;
        }
        qsizetype valueEnd = end;
        if (valueEnd > start && bytes[valueEnd - 1] == '\r')
            --valueEnd;
        lines.append(bytes.mid(start, std::min(valueEnd - start, settings::kMaxLineLength)));
        start = end + 1;
    }
    while (lines.size() < count)
        lines.append(QByteArray());
    return lines;
}

} // namespace fuzz
