// Starting the guard process on a system that is short of what it needs: few descriptors, no
// new process, memory that may not be executed. The port is a pseudo terminal: what is checked is
// the guard itself (its descriptors, its command line) and what the operator is told, never the
// lines.

#include "process_info.h"
#include "pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a link in /proc/<pid> names ("socket:[...]" as it reads, not as a path).
QString link(pid_t pid, const QString& name) {
    char target[4096];
    const QByteArray path = QStringLiteral("/proc/%1/%2").arg(pid).arg(name).toLocal8Bit();
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    return n > 0 ? QString::fromLocal8Bit(target, n) : QString();
}

const QByteArray kGuardCommandLine("cw-keying-guard", sizeof "cw-keying-guard");

// The probe on a pseudo terminal, started through `wrapper` (a command that runs the probe, or
// nothing), its words read as they come.
struct Probe {
    PseudoTerminal pty;
    QProcess process;
    QStringList said;

    ~Probe() {
        // It ends when its input ends, closing the port (and the port's lock file) in order.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start(const QStringList& wrapper, const QString& limit) {
        QStringList args = wrapper;
        args << QStringLiteral(GUARD_PROBE) << pty.slave << QStringLiteral("RTS")
             << QStringLiteral("cleared") << QStringLiteral("hold");
        if (!limit.isEmpty())
            args << limit;
        process.start(args.takeFirst(), args);
    }
    bool waitFor(const QString& word, int ms = 30000) {
        return waitForWord(process, said, word, ms);
    }
};

} // namespace

class TstGuardStart : public QObject {
    Q_OBJECT
private slots:
    void descriptorLimitNeverLeavesTheLineSilentlyUnguarded_data();
    void descriptorLimitNeverLeavesTheLineSilentlyUnguarded();
    void guardWithoutAProcessIsTold();
    void guardThatCannotBeExecutedHasACommandLineOfItsOwn();
};

void TstGuardStart::descriptorLimitNeverLeavesTheLineSilentlyUnguarded_data() {
    QTest::addColumn<QString>("limit");
    // Whether the guard program must run. The guard closes what it does not need of the program's
    // descriptors and then needs only a few places, so a limit that leaves the probe room to open
    // the port and make the guard's socket is no limit for the guard; at the lowest limits the
    // probe itself runs short, and must then tell.
    QTest::addColumn<bool>("guarded");
    QTest::newRow("ulimit -n 16") << "nofile=16" << true;
    QTest::newRow("ulimit -n 14") << "nofile=14" << true;
    QTest::newRow("ulimit -n 12") << "nofile=12" << true;
    QTest::newRow("ulimit -n 9") << "nofile=9" << false;
    QTest::newRow("ulimit -n 8") << "nofile=8" << false;
    QTest::newRow("ulimit -n 7") << "nofile=7" << false;
}

// However few descriptors the program may open: with the port open, either a guard runs that
// holds the port and the program's socket on its own descriptors, under its own name, or the
// operator is told that none runs. The program never waits on a guard: the ordered close
// answers, and leaves no guard behind.
void TstGuardStart::descriptorLimitNeverLeavesTheLineSilentlyUnguarded() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's runtime needs descriptors of its own, so the lowest limits starve the
    // probe itself rather than the guard.
    QSKIP("descriptor limits are not meaningful under AddressSanitizer");
#endif
    QFETCH(QString, limit);
    QFETCH(bool, guarded);
    Probe probe;
    QVERIFY(!probe.pty.slave.isEmpty());
    probe.start({}, limit);
    const bool held = probe.waitFor(QStringLiteral("held"));
    if (!held) {
        // The port itself could not be opened within the limit: nothing keys, nothing to guard.
        QVERIFY2(probe.said.contains(QStringLiteral("failed")), qPrintable(probe.said.join('|')));
        QVERIFY(!guarded);
        return;
    }
    const bool told = probe.said.contains(QStringLiteral("not started"));
    const pid_t guard = firstChild(probe.process.processId());
    qInfo("%s: %s", qPrintable(limit),
          told        ? "told: no guard"
          : guard > 0 ? "guarded"
                      : "neither guarded nor told");
    if (told) {
        QVERIFY(!guarded);
        QCOMPARE(guard, 0);
    } else {
        QVERIFY2(guard > 0, "no guard runs, and the operator was not told");
        QTRY_COMPARE(commandLine(guard), kGuardCommandLine);
        QCOMPARE(link(guard, QStringLiteral("fd/3")), probe.pty.slave);
        QVERIFY(link(guard, QStringLiteral("fd/4")).startsWith(QLatin1String("socket:")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/fd/6").arg(guard)));
        if (guarded) // the guard program itself, not the copy of the probe
            QVERIFY2(link(guard, QStringLiteral("exe")).startsWith(QLatin1String("/memfd:")),
                     qPrintable(link(guard, QStringLiteral("exe"))));
    }
    probe.process.write("close\n");
    QVERIFY(probe.waitFor(QStringLiteral("closed"), 10000));
    if (guard > 0)
        QCOMPARE(processState(guard), char(0)); // ended and reaped
}

// A guard that cannot be forked (a process limit, pids.max) is told, and the port still opens.
void TstGuardStart::guardWithoutAProcessIsTold() {
    Probe probe;
    QVERIFY(!probe.pty.slave.isEmpty());
    QStringList wrapper;
    if (::geteuid() == 0) {
        // Root is not bound by the process limit: the probe runs as "nobody", who may use the
        // pseudo terminal.
        QVERIFY(::chmod(probe.pty.slave.toLocal8Bit().constData(), 0666) == 0);
        // A lock on this terminal's name left by a probe of root's that was killed would keep
        // "nobody" from the port.
        const QString lock = QStringLiteral("/var/lock/LCK..") +
                             QFileInfo(probe.pty.slave).path().section('/', -1) + QLatin1Char('_') +
                             QFileInfo(probe.pty.slave).fileName();
        QFile::remove(lock);
        wrapper = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
    }
    probe.start(wrapper, QStringLiteral("noprocess"));
    QVERIFY2(probe.waitFor(QStringLiteral("held")), qPrintable(probe.said.join('|')));
    QVERIFY2(probe.said.contains(QStringLiteral("not started")), qPrintable(probe.said.join('|')));
    QCOMPARE(firstChild(probe.process.processId()), 0); // setpriv runs the probe in its place
    probe.process.write("close\n");
    QVERIFY(probe.waitFor(QStringLiteral("closed"), 10000));
}

// Where memory may not be executed (vm.memfd_noexec=2, here in a process namespace of its own),
// the guard runs in a copy of the program; its command line is still the guard's own, so that a
// pkill -f aimed at the program's path passes it by.
void TstGuardStart::guardThatCannotBeExecutedHasACommandLineOfItsOwn() {
    if (::geteuid() != 0)
        QSKIP("needs root for a process namespace of its own");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/proc/sys/vm/memfd_noexec")))
        QSKIP("no unshare, or no vm.memfd_noexec in this kernel");
    Probe probe;
    QVERIFY(!probe.pty.slave.isEmpty());
    probe.start({QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                 QStringLiteral("--mount-proc"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo 2 > /proc/sys/vm/memfd_noexec && exec \"$@\""),
                 QStringLiteral("sh")},
                {});
    if (!probe.waitFor(QStringLiteral("held")))
        QSKIP(qPrintable(QStringLiteral("no process namespace with memfd_noexec=2 here: %1")
                             .arg(QString::fromLocal8Bit(probe.process.readAllStandardError()))));
    const pid_t program = firstChild(probe.process.processId());
    QVERIFY(program > 0);
    QCOMPARE(link(program, QStringLiteral("exe")), QStringLiteral(GUARD_PROBE));
    const pid_t guard = firstChild(program);
    QVERIFY(guard > 0);
    // The copy of the program: the guard program could not be executed.
    QTRY_COMPARE(commandLine(guard), kGuardCommandLine);
    QCOMPARE(link(guard, QStringLiteral("exe")), QStringLiteral(GUARD_PROBE));

    // What pkill -9 -f <path> would kill: the program, not its guard.
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral(GUARD_PROBE)});
    QVERIFY(pgrep.waitForFinished(10000));
    const QStringList matched =
        QString::fromLatin1(pgrep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(matched.contains(QString::number(program)), qPrintable(matched.join(' ')));
    QVERIFY2(!matched.contains(QString::number(guard)), qPrintable(matched.join(' ')));
    probe.process.write("close\n");
    QVERIFY(probe.waitFor(QStringLiteral("closed"), 10000));
}

QTEST_MAIN(TstGuardStart)
#include "tst_guard_start.moc"
