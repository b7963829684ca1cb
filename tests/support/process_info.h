#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What /proc tells of another process.

// The state letter of the process `pid` ('S', 'T', 'Z', ...), or 0 when it has gone. The name in
// the stat line may hold spaces and parentheses: the state follows its last ')'.
inline char processState(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}
