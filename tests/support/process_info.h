#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/types.h>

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

// The first child process of `pid` (the guard of a probe, say), or 0.
inline pid_t firstChild(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(
        QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).trimmed().toInt());
}

// The command line of `pid`, its arguments separated by NUL bytes; empty when it has gone.
inline QByteArray commandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the lines a probe process says into `said` until one is `word` (true), or until the
// probe has ended or `ms` have passed (false).
inline bool waitForWord(QProcess& process, QStringList& said, const QString& word, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        while (process.canReadLine()) {
            said << QString::fromLatin1(process.readLine()).trimmed();
            if (said.last() == word)
                return true;
        }
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}
