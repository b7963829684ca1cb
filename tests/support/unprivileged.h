#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

// Permission bits do not stop root, and the tests run as root in CI. The permission cases
// therefore run their file operation in a child process as the unprivileged user "nobody"
// (uid and gid 65534), through setpriv; as any other user the child runs as that user.
struct ChildResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
};

inline ChildResult runUnprivileged(const QString& program, const QStringList& args) {
    QProcess child;
    if (geteuid() == 0)
        child.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), program} +
                        args);
    else
        child.start(program, args);
    ChildResult r;
    r.started = child.waitForStarted(10000);
    if (!r.started)
        return r;
    child.waitForFinished(60000);
    r.exitCode = child.exitCode();
    r.out = child.readAllStandardOutput().trimmed();
    return r;
}

// Lets an unprivileged child enter and read the folder `path` (a temporary folder is created
// for its owner only).
inline bool openForOthers(const QString& path) {
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    return QFile::setPermissions(path, all);
}
