// The guard process on the real UART: however the program goes (killed outright, killed by a
// pkill aimed at it, stopped), or however the guard itself goes, a line held at key down does not
// stay there.

#include "process_info.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The first child process of `pid` (the guard of a probe), or 0.
pid_t firstChild(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<pid_t>(
        QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).trimmed().toInt());
}

QByteArray commandLine(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A probe holding a line of the UART at key down, and a watch on that line.
struct HeldLine {
    int watch = -1;
    int mask = 0;
    QProcess probe;

    ~HeldLine() {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
        if (watch >= 0)
            ::close(watch);
    }
    // False when there is no readable UART.
    bool open(const QString& line) {
        watch = ::open("/dev/ttyS0", O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int bits = 0;
        if (watch < 0 || ::ioctl(watch, TIOCMGET, &bits) != 0)
            return false;
        mask = line == QLatin1String("DTR") ? TIOCM_DTR : TIOCM_RTS;
        probe.start(QStringLiteral(GUARD_PROBE), {QStringLiteral("/dev/ttyS0"), line});
        return true;
    }
    bool keyUp() const {
        int now = 0;
        return ::ioctl(watch, TIOCMGET, &now) == 0 && (now & mask);
    }
    // Milliseconds until the line is at key up, or -1 after `limitMs`.
    qint64 msUntilKeyUp(const QElapsedTimer& since, qint64 limitMs) const {
        while (!keyUp()) {
            if (since.elapsed() > limitMs)
                return -1;
            ::usleep(500);
        }
        return since.elapsed();
    }
    bool said(const QByteArray& word, int ms = 30000) {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (probe.canReadLine())
                if (probe.readLine().trimmed() == word)
                    return true;
            if (deadline.hasExpired() || !probe.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
    }
};

} // namespace

class TstLineGuard : public QObject {
    Q_OBJECT
private slots:
    void killedProgramLeavesKeyUp_data();
    void killedProgramLeavesKeyUp();
    void killedGuardIsReplaced();
    void stoppedGuardDoesNotHoldTheClose();
    void stoppedProgramIsKeyedUpAfterABound();
};

void TstLineGuard::killedProgramLeavesKeyUp_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("pkill"); // pkill -9 -f with the program's path, else kill -9
    QTest::newRow("kill -9, DTR") << "DTR" << false;
    QTest::newRow("kill -9, RTS") << "RTS" << false;
    QTest::newRow("pkill -9 -f <path>, RTS") << "RTS" << true;
}

void TstLineGuard::killedProgramLeavesKeyUp() {
    QFETCH(QString, line);
    QFETCH(bool, pkill);
    HeldLine held;
    if (!held.open(line))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    QVERIFY(!held.keyUp());
    const pid_t guard = firstChild(held.probe.processId());
    QVERIFY(guard > 0);
    // A command line of its own, once it has started: nothing a kill aimed at the program
    // matches.
    QTRY_COMPARE(commandLine(guard), QByteArray("cw-keying-guard", sizeof "cw-keying-guard"));

    QElapsedTimer sinceKill;
    if (pkill) {
        QCOMPARE(
            QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-9"), QStringLiteral("-f"),
                                                        QStringLiteral(GUARD_PROBE)}),
            0);
    } else {
        ::kill(static_cast<pid_t>(held.probe.processId()), SIGKILL);
    }
    sinceKill.start();
    const qint64 ms = held.msUntilKeyUp(sinceKill, 2000);
    QVERIFY(held.probe.waitForFinished(10000));
    QVERIFY2(ms >= 0, "the line stayed at key down");
    qInfo("%s at key up %lld ms after the kill", qPrintable(line), static_cast<long long>(ms));
}

// A guard killed on its own is noticed at once and replaced: the program killed next still
// leaves the line at key up.
void TstLineGuard::killedGuardIsReplaced() {
    HeldLine held;
    if (!held.open(QStringLiteral("RTS")))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    const pid_t first = firstChild(held.probe.processId());
    QVERIFY(first > 0);
    QCOMPARE(::kill(first, SIGKILL), 0);
    QVERIFY(held.said("restarted", 5000));
    QTRY_COMPARE(processState(first), char(0)); // reaped, no zombie left
    const pid_t second = firstChild(held.probe.processId());
    QVERIFY(second > 0 && second != first);
    QVERIFY(!held.keyUp()); // the hold goes on

    QElapsedTimer sinceKill;
    ::kill(static_cast<pid_t>(held.probe.processId()), SIGKILL);
    sinceKill.start();
    const qint64 ms = held.msUntilKeyUp(sinceKill, 2000);
    QVERIFY2(ms >= 0, "the line stayed at key down");
    qInfo("key up %lld ms after the kill, with the second guard", static_cast<long long>(ms));
}

// An ordered close with the guard stopped does not wait for it without end: it is killed.
void TstLineGuard::stoppedGuardDoesNotHoldTheClose() {
    HeldLine held;
    if (!held.open(QStringLiteral("RTS")))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    const pid_t guard = firstChild(held.probe.processId());
    QVERIFY(guard > 0);
    QCOMPARE(::kill(guard, SIGSTOP), 0);
    QTRY_COMPARE(processState(guard), 'T');
    held.probe.write("close\n");
    QVERIFY(held.said("closed", 5000));
    QCOMPARE(processState(guard), char(0));
}

// A program stopped (SIGSTOP, a debugger) while the line is at key down gets it put up by the
// guard after a bound, and hears of it once it goes on.
void TstLineGuard::stoppedProgramIsKeyedUpAfterABound() {
    HeldLine held;
    if (!held.open(QStringLiteral("RTS")))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    const pid_t program = static_cast<pid_t>(held.probe.processId());
    QElapsedTimer sinceStop;
    QCOMPARE(::kill(program, SIGSTOP), 0);
    sinceStop.start();
    const qint64 ms = held.msUntilKeyUp(sinceStop, 5000);
    QCOMPARE(processState(program), 'T');
    QVERIFY2(ms >= 0, "the line stayed at key down while the program was stopped");
    QVERIFY2(ms >= 900, qPrintable(QStringLiteral("put up after %1 ms: too early").arg(ms)));
    qInfo("key up %lld ms after SIGSTOP", static_cast<long long>(ms));
    QCOMPARE(::kill(program, SIGCONT), 0);
    QVERIFY(held.said("released", 5000));
}

QTEST_MAIN(TstLineGuard)
#include "tst_line_guard.moc"
