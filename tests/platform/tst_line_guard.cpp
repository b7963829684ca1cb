// The guard process on the real UART: however the program goes (killed outright, killed by a
// pkill aimed at it, stopped), or however the guard itself goes, a line held at key down does not
// stay there.

#include "platform/serial/guard/guard_loop.h"
#include "platform/serial/guard/program_state.h"
#include "process_info.h"
#include "pseudo_terminal.h"
#include "unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A probe holding a line of the UART at key down, and a watch on that line. Key down is the line
// cleared, or with `asserted` the line asserted.
struct HeldLine {
    int watch = -1;
    int mask = 0;
    bool asserted = false;
    QProcess probe;

    ~HeldLine() {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
        if (watch >= 0)
            ::close(watch);
    }
    // False when there is no readable UART. `beforeProbe` runs once the watch is open.
    bool open(const QString& line, bool keyDownAsserted = false,
              const QString& mode = QStringLiteral("hold"),
              const std::function<void()>& beforeProbe = {}) {
        watch = ::open("/dev/ttyS0", O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int bits = 0;
        if (watch < 0 || ::ioctl(watch, TIOCMGET, &bits) != 0)
            return false;
        mask = line == QLatin1String("DTR") ? TIOCM_DTR : TIOCM_RTS;
        asserted = keyDownAsserted;
        if (beforeProbe)
            beforeProbe();
        probe.start(QStringLiteral(GUARD_PROBE),
                    {QStringLiteral("/dev/ttyS0"), line,
                     asserted ? QStringLiteral("asserted") : QStringLiteral("cleared"), mode});
        return true;
    }
    // The probe's guard process, or 0.
    pid_t guard() const { return firstChild(probe.processId()); }
    bool keyUp() const {
        int now = 0;
        return ::ioctl(watch, TIOCMGET, &now) == 0 && ((now & mask) != 0) != asserted;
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

// Where a cgroup hierarchy is mounted: cgroup v2's, or cgroup v1's freezer; empty if nowhere.
QString cgroupMount(bool v2) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 5 || fields.size() < dash + 4 || fields.at(3) != "/")
            continue;
        const QByteArray type = fields.at(dash + 1);
        if (v2 ? type == "cgroup2"
               : type == "cgroup" && fields.at(dash + 3).split(',').contains("freezer"))
            return QString::fromLocal8Bit(fields.at(4));
    }
    return QString();
}

// A cgroup of its own for a test, in the hierarchy at `mount`: a process moved into it can be
// frozen and thawed. On its end it thaws, the process goes back where it was, and it is removed.
struct FreezerCgroup {
    QString mount;
    QString folder;
    QByteArray thaw;
    QString freezeFile;
    qint64 moved = 0;
    QString movedFrom;

    ~FreezerCgroup() {
        if (folder.isEmpty())
            return;
        write(freezeFile, thaw);
        if (moved > 0)
            write(movedFrom + QStringLiteral("/cgroup.procs"), QByteArray::number(moved));
        QDir().rmdir(folder);
    }
    static bool write(const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
    }
    bool make(const QString& at, const QString& file, const QByteArray& thawText) {
        mount = at;
        const QString name = QStringLiteral("/vuzaz-guard-test-%1").arg(::getpid());
        if (mount.isEmpty() || !QDir().mkdir(mount + name))
            return false;
        folder = mount + name;
        freezeFile = folder + QLatin1Char('/') + file;
        thaw = thawText;
        return QFileInfo::exists(freezeFile);
    }
    // Moves the process `pid` (not its children) into the cgroup.
    bool take(qint64 pid, bool v2) {
        QFile cgroups(QStringLiteral("/proc/%1/cgroup").arg(pid));
        if (!cgroups.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : cgroups.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(':');
            if (parts.size() == 3 && (v2 ? parts.at(0) == "0" && parts.at(1).isEmpty()
                                         : parts.at(1).split(',').contains("freezer")))
                movedFrom = mount + QString::fromLocal8Bit(parts.at(2));
        }
        if (movedFrom.isEmpty() ||
            !write(folder + QStringLiteral("/cgroup.procs"), QByteArray::number(pid)))
            return false;
        moved = pid;
        return true;
    }
};

// The longest key down at an open, where key down is the line asserted (see the README).
constexpr long long kOpenBlipBoundUs = 5000;

} // namespace

class TstLineGuard : public QObject {
    Q_OBJECT
private slots:
    void killedProgramLeavesKeyUp_data();
    void killedProgramLeavesKeyUp();
    void orderedCloseLeavesKeyUp_data();
    void orderedCloseLeavesKeyUp();
    void openBlipIsShort_data();
    void openBlipIsShort();
    void killedGuardIsReplaced();
    void stoppedGuardDoesNotHoldTheClose();
    void stoppedProgramIsKeyedUpAfterABound();
    void frozenProgramIsKeyedUpAfterABound_data();
    void frozenProgramIsKeyedUpAfterABound();
    void releaseRule_data();
    void releaseRule();
    void nextLookFallsOnTheTailsEnd();
    void stoppedInATailPttOffAtItsEnd_data();
    void stoppedInATailPttOffAtItsEnd();
    void otherOpensAreRefused();
    void anotherOpenIsUndone_data();
    void anotherOpenIsUndone();
};

using Release = platform::guard::ReleaseRule::Release;
Q_DECLARE_METATYPE(Release)

// One look of the guard: at `ms`, a line down or not, the program stopped or not; and what the
// guard must decide then.
struct Look {
    int ms;
    bool lineDown;
    bool stopped;
    Release expected;
};
Q_DECLARE_METATYPE(QVector<Look>)

void TstLineGuard::releaseRule_data() {
    QTest::addColumn<int>("tailEndMs"); // 0: no tail told
    QTest::addColumn<QVector<Look>>("looks");
    const Release no = Release::None;
    // Stopped with a line down: released at the bound, not before, and once.
    QTest::newRow("stopped, no tail") << 0
                                      << QVector<Look>{{0, true, true, no},
                                                       {950, true, true, no},
                                                       {1000, true, true, Release::Stopped},
                                                       {1050, true, true, no}};
    // Running again resets the count; so does a line at rest.
    QTest::newRow("stopped, then runs, then stopped")
        << 0
        << QVector<Look>{{0, true, true, no},
                         {900, true, false, no},
                         {1100, true, true, no},
                         {2000, true, true, no},
                         {2100, true, true, Release::Stopped}};
    QTest::newRow("stopped at rest")
        << 0
        << QVector<Look>{{0, false, true, no}, {1000, false, true, no}, {2000, false, true, no}};
    // Stopped 50 ms into a tail of 300: PTT off at the tail's end, not at the bound.
    QTest::newRow("stopped in a tail") << 300
                                       << QVector<Look>{{50, true, true, no},
                                                        {299, true, true, no},
                                                        {300, true, true, Release::TailOver},
                                                        {350, true, true, no}};
    // The program runs and ends its own tail: the guard does nothing.
    QTest::newRow("runs through its tail")
        << 300
        << QVector<Look>{{50, true, false, no}, {300, true, false, no}, {302, false, false, no}};
    // Stopped just after its tail's end, before its timer ran.
    QTest::newRow("stopped after the tail's end")
        << 300 << QVector<Look>{{300, true, false, no}, {304, true, true, Release::TailOver}};
    // A tail's end ended by the program is forgotten: a later stop waits the bound again.
    QTest::newRow("tail ended, then stopped with a line down")
        << 300
        << QVector<Look>{{310, false, false, no},
                         {400, true, true, no},
                         {1399, true, true, no},
                         {1400, true, true, Release::Stopped}};
    // A program that runs and has not ended a tail long after its end is no longer watched for
    // it (a tail cannot hold PTT that long: something else does).
    QTest::newRow("tail not ended by a running program")
        << 300
        << QVector<Look>{{1400, true, false, no},
                         {1450, true, true, no},
                         {2449, true, true, no},
                         {2450, true, true, Release::Stopped}};
}

void TstLineGuard::releaseRule() {
    QFETCH(int, tailEndMs);
    QFETCH(QVector<Look>, looks);
    constexpr long long kStart = 5000000000LL; // any time on the monotonic clock
    platform::guard::ReleaseRule rule(platform::guard::kStoppedBoundMs * 1000LL);
    if (tailEndMs)
        rule.setTailEnd(kStart + tailEndMs * 1000LL);
    for (const Look& l : looks) {
        const Release got = rule.look(kStart + l.ms * 1000LL, l.lineDown, l.stopped);
        QVERIFY2(got == l.expected, qPrintable(QStringLiteral("at %1 ms: %2, expected %3")
                                                   .arg(l.ms)
                                                   .arg(int(got))
                                                   .arg(int(l.expected))));
    }
}

// The guard looks at the tail's end, however far it is from its usual polls.
void TstLineGuard::nextLookFallsOnTheTailsEnd() {
    using platform::guard::kStoppedPollMs;
    using platform::guard::ReleaseRule;
    constexpr long long kStart = 1000000;
    ReleaseRule rule(platform::guard::kStoppedBoundMs * 1000LL);
    QCOMPARE(rule.nextLookMs(kStart, kStoppedPollMs), kStoppedPollMs);
    rule.setTailEnd(kStart + 30500); // 30.5 ms from now
    QCOMPARE(rule.nextLookMs(kStart, kStoppedPollMs), 31);
    QCOMPARE(rule.nextLookMs(kStart - 100000, kStoppedPollMs), kStoppedPollMs);
    QCOMPARE(rule.nextLookMs(kStart + 30500, kStoppedPollMs), ReleaseRule::kTailLookMs);
    rule.setTailEnd(0);
    QCOMPARE(rule.nextLookMs(kStart + 30500, kStoppedPollMs), kStoppedPollMs);
}

void TstLineGuard::stoppedInATailPttOffAtItsEnd_data() {
    QTest::addColumn<bool>("asserted");
    QTest::newRow("key down cleared") << false;
    QTest::newRow("key down asserted") << true;
}

// The probe keys one element on DTR with PTT on RTS and a tail of 300 ms, and is stopped at once
// after its last key-up: the guard puts PTT off at the tail's end, not a second later, and the
// program, once it goes on, is not told of a release (nothing it keyed was cut).
void TstLineGuard::stoppedInATailPttOffAtItsEnd() {
    QFETCH(bool, asserted);
    HeldLine held;
    if (!held.open(QStringLiteral("RTS"), asserted, QStringLiteral("tail")))
        QSKIP("no readable UART at /dev/ttyS0");
    // "tail <microseconds on the monotonic clock when the tail ends>"
    QByteArray line;
    QDeadlineTimer deadline(30000);
    while (!line.startsWith("tail ") && !deadline.hasExpired()) {
        if (!held.probe.canReadLine() && !held.probe.waitForReadyRead(1000))
            continue;
        line = held.probe.readLine().trimmed();
    }
    QVERIFY2(line.startsWith("tail "), line.constData());
    const pid_t program = static_cast<pid_t>(held.probe.processId());
    QCOMPARE(::kill(program, SIGSTOP), 0);
    const auto end =
        std::chrono::steady_clock::time_point(std::chrono::microseconds(line.mid(5).toLongLong()));
    const auto stoppedAt = std::chrono::steady_clock::now();
    QVERIFY2(stoppedAt < end - std::chrono::milliseconds(100), "stopped too late in the tail");
    QVERIFY(!held.keyUp()); // PTT on through the tail
    while (!held.keyUp() && std::chrono::steady_clock::now() < end + std::chrono::seconds(3))
        ::usleep(200);
    const auto off = std::chrono::steady_clock::now();
    QCOMPARE(processState(program), 'T');
    QVERIFY2(held.keyUp(), "PTT stayed on while the program was stopped");
    const double lateMs = std::chrono::duration<double, std::milli>(off - end).count();
    qInfo("PTT off %.1f ms after the tail's end (stopped %.1f ms before it)", lateMs,
          std::chrono::duration<double, std::milli>(end - stoppedAt).count());
    QVERIFY2(lateMs >= 0, "PTT off before the tail's end");
    QVERIFY2(lateMs < 20, qPrintable(QStringLiteral("PTT off %1 ms late").arg(lateMs)));
    QCOMPARE(::kill(program, SIGCONT), 0);
    held.probe.write("close\n");
    QByteArrayList said;
    QDeadlineTimer closing(5000);
    while (!said.contains("closed") && !closing.hasExpired()) {
        if (held.probe.canReadLine())
            said << held.probe.readLine().trimmed();
        else
            held.probe.waitForReadyRead(100);
    }
    QVERIFY2(said.contains("closed"), said.join('|').constData());
    QVERIFY2(!said.contains("released"), said.join('|').constData());
}

void TstLineGuard::killedProgramLeavesKeyUp_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("pkill"); // pkill -9 -f with the program's path, else kill -9
    QTest::addColumn<bool>("asserted");
    QTest::newRow("kill -9, DTR") << "DTR" << false << false;
    QTest::newRow("kill -9, RTS") << "RTS" << false << false;
    QTest::newRow("pkill -9 -f <path>, RTS") << "RTS" << true << false;
    // Key down is the line asserted: the guard clears it, it does not set it.
    QTest::newRow("kill -9, DTR, key down asserted") << "DTR" << false << true;
    QTest::newRow("kill -9, RTS, key down asserted") << "RTS" << false << true;
}

void TstLineGuard::killedProgramLeavesKeyUp() {
    QFETCH(QString, line);
    QFETCH(bool, pkill);
    QFETCH(bool, asserted);
    HeldLine held;
    if (!held.open(line, asserted))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    QVERIFY(!held.keyUp());
    const pid_t guard = held.guard();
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
    if (asserted)
        QVERIFY2(ms <= 100, qPrintable(QStringLiteral("key up only after %1 ms").arg(ms)));
}

void TstLineGuard::orderedCloseLeavesKeyUp_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("asserted");
    QTest::newRow("RTS, key down cleared") << "RTS" << false;
    QTest::newRow("RTS, key down asserted") << "RTS" << true;
    QTest::newRow("DTR, key down asserted") << "DTR" << true;
}

// An ordered close during a hold (Exit) puts the line at key up before the port is closed, and
// it stays there once the program has gone.
void TstLineGuard::orderedCloseLeavesKeyUp() {
    QFETCH(QString, line);
    QFETCH(bool, asserted);
    HeldLine held;
    if (!held.open(line, asserted))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    QVERIFY(!held.keyUp());
    held.probe.write("close\n");
    QVERIFY(held.said("closed", 5000));
    QVERIFY(held.keyUp());
    held.probe.closeWriteChannel();
    held.probe.terminate();
    QVERIFY(held.probe.waitForFinished(10000));
    QVERIFY(held.keyUp());
}

void TstLineGuard::openBlipIsShort_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("RTS") << "RTS";
    QTest::newRow("DTR") << "DTR";
}

// The system raises DTR and RTS when a port opens, which is key down where key down is the line
// asserted. With both lines cleared beforehand, a fast watch of the line while the program opens
// the port sees that key down end within the bound the README gives.
void TstLineGuard::openBlipIsShort() {
    QFETCH(QString, line);
    constexpr auto kBound = std::chrono::microseconds(kOpenBlipBoundUs);
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::duration longest{};
    std::chrono::steady_clock::duration total{};
    bool seen = false;
    int samples = 0;
    std::thread watcher;
    std::chrono::steady_clock::time_point watchStart, watchEnd;
    HeldLine held;
    const bool opened = held.open(line, true, QStringLiteral("rest"), [&] {
        int both = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(held.watch, TIOCMBIC, &both);
        watcher = std::thread([&] {
            bool up = false;
            std::chrono::steady_clock::time_point since;
            watchStart = std::chrono::steady_clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                int now = 0;
                if (::ioctl(held.watch, TIOCMGET, &now) != 0)
                    continue;
                ++samples;
                const auto t = std::chrono::steady_clock::now();
                const bool asserted = (now & held.mask) != 0;
                if (asserted && !up)
                    since = t;
                if (!asserted && up) {
                    seen = true;
                    longest = std::max(longest, t - since);
                    total += t - since;
                }
                up = asserted;
            }
            watchEnd = std::chrono::steady_clock::now();
        });
    });
    if (!opened)
        QSKIP("no readable UART at /dev/ttyS0");
    const bool open = held.said("open");
    ::usleep(20000);
    stop = true;
    watcher.join();
    QVERIFY(open);
    QVERIFY(held.keyUp()); // at rest: cleared
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(longest).count();
    const auto watched =
        std::chrono::duration_cast<std::chrono::microseconds>(watchEnd - watchStart);
    qInfo("%s asserted for %lld us at the open (%s; %d samples in %lld us)", qPrintable(line),
          static_cast<long long>(us), seen ? "seen" : "not seen", samples,
          static_cast<long long>(watched.count()));
    QVERIFY2(longest < kBound, qPrintable(QStringLiteral("the open keyed down for %1 us").arg(us)));
}

// A guard killed on its own is noticed at once and replaced: the program killed next still
// leaves the line at key up.
void TstLineGuard::killedGuardIsReplaced() {
    HeldLine held;
    if (!held.open(QStringLiteral("RTS")))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    const pid_t first = held.guard();
    QVERIFY(first > 0);
    QCOMPARE(::kill(first, SIGKILL), 0);
    QVERIFY(held.said("restarted", 5000));
    QTRY_COMPARE(processState(first), char(0)); // reaped, no zombie left
    const pid_t second = held.guard();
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
    const pid_t guard = held.guard();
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

void TstLineGuard::frozenProgramIsKeyedUpAfterABound_data() {
    QTest::addColumn<bool>("v2");
    QTest::addColumn<QString>("freezeFile");
    QTest::addColumn<QByteArray>("freeze");
    QTest::addColumn<QByteArray>("thaw");
    QTest::addColumn<char>("frozenState"); // what the frozen program's state letter reads
    // What systemctl freeze and docker pause write.
    QTest::newRow("cgroup v2 cgroup.freeze")
        << true << "cgroup.freeze" << QByteArray("1") << QByteArray("0") << 'S';
    QTest::newRow("cgroup v1 freezer.state")
        << false << "freezer.state" << QByteArray("FROZEN") << QByteArray("THAWED") << 'D';
}

// A program frozen by a cgroup freezer (its guard left outside the frozen group) while the line
// is at key down: a task that waits reads the same, so only the freezer tells it, and the guard
// puts the line up after the same bound as for a stopped program.
void TstLineGuard::frozenProgramIsKeyedUpAfterABound() {
    QFETCH(bool, v2);
    QFETCH(QString, freezeFile);
    QFETCH(QByteArray, freeze);
    QFETCH(QByteArray, thaw);
    QFETCH(char, frozenState);
    HeldLine held;
    FreezerCgroup cgroup; // thawed and removed before the probe is ended
    if (!cgroup.make(cgroupMount(v2), freezeFile, thaw))
        QSKIP("no cgroup freezer of this kind that may be written here");
    if (!held.open(QStringLiteral("RTS")))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said("held"));
    const auto program = held.probe.processId();
    QVERIFY(held.guard() > 0);
    if (!cgroup.take(program, v2))
        QSKIP("the probe cannot be moved into a cgroup of its own here");

    QElapsedTimer sinceFreeze;
    QVERIFY(FreezerCgroup::write(cgroup.freezeFile, freeze));
    sinceFreeze.start();
    const qint64 ms = held.msUntilKeyUp(sinceFreeze, 5000);
    QCOMPARE(processState(program), frozenState);
    QVERIFY2(ms >= 0, "the line stayed at key down while the program was frozen");
    QVERIFY2(ms >= 900, qPrintable(QStringLiteral("put up after %1 ms: too early").arg(ms)));
    qInfo("key up %lld ms after the freeze", static_cast<long long>(ms));
    QVERIFY(FreezerCgroup::write(cgroup.freezeFile, thaw));
    QVERIFY(held.said("released", 5000));
}

// The port is the program's alone: another user's open of the device is refused while the
// program holds it, and allowed once it has closed it. A pseudo terminal stands in for the port.
void TstLineGuard::otherOpensAreRefused() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    QVERIFY(QFile::setPermissions(pty.slave, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QStringList openIt{QStringLiteral("-c"), QStringLiteral(": <> \"$0\""), pty.slave};
    QProcess probe;
    probe.start(QStringLiteral(GUARD_PROBE), {pty.slave, QStringLiteral("RTS"),
                                              QStringLiteral("cleared"), QStringLiteral("rest")});
    QVERIFY(probe.waitForReadyRead(30000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("open"));
    const ChildResult refused = runUnprivileged(QStringLiteral("/bin/sh"), openIt);
    QVERIFY(refused.started);
    QVERIFY2(refused.exitCode != 0, "another user opened the port the program holds");
    probe.closeWriteChannel(); // the probe closes the port and ends
    QVERIFY(probe.waitForFinished(10000));
    const ChildResult allowed = runUnprivileged(QStringLiteral("/bin/sh"), openIt);
    QCOMPARE(allowed.exitCode, 0);
}

void TstLineGuard::anotherOpenIsUndone_data() {
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QString>("mode");
    // Both lines raised: key down and PTT on.
    QTest::newRow("at rest, key down asserted") << true << "rest";
    // The held line raised: the carrier drops.
    QTest::newRow("TUNE hold, key down cleared") << false << "hold";
    // The other line raised: PTT on.
    QTest::newRow("TUNE hold, key down asserted") << true << "hold";
}

// Every open of a tty raises DTR and RTS, even one refused nothing (root's, which the exclusive
// open does not stop): the program puts them back where it set them within a bound.
void TstLineGuard::anotherOpenIsUndone() {
    QFETCH(bool, asserted);
    QFETCH(QString, mode);
    if (::geteuid() != 0)
        QSKIP("only root's open gets past the exclusive open");
    HeldLine held;
    if (!held.open(QStringLiteral("RTS"), asserted, mode))
        QSKIP("no readable UART at /dev/ttyS0");
    QVERIFY(held.said(mode == QLatin1String("rest") ? "open" : "held"));
    const auto lines = [&held] {
        int now = 0;
        ::ioctl(held.watch, TIOCMGET, &now);
        return now & (TIOCM_DTR | TIOCM_RTS);
    };
    const int set = lines();
    std::chrono::steady_clock::duration longest{};
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int other = ::open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(other >= 0);
        const auto opened = std::chrono::steady_clock::now();
        const int raised = lines();
        ::close(other);
        QCOMPARE(raised, TIOCM_DTR | TIOCM_RTS);
        QVERIFY(raised != set); // the open moved a line
        while (lines() != set &&
               std::chrono::steady_clock::now() - opened < std::chrono::seconds(2))
            ::usleep(100);
        QCOMPARE(lines(), set);
        longest = std::max(longest, std::chrono::steady_clock::now() - opened);
    }
    const double ms = std::chrono::duration<double, std::milli>(longest).count();
    qInfo("lines back where they were set at most %.1f ms after another open", ms);
    QVERIFY2(ms < 50, qPrintable(QStringLiteral("back only after %1 ms").arg(ms)));
}

QTEST_MAIN(TstLineGuard)
#include "tst_line_guard.moc"
