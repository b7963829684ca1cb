/*
 * Checks what the keying priority request obtains by running this same executable again as a child
 * with `--probe`, so the request acts on the child and not on the test process. The child prints
 * one line of five numbers, which `runProbe` parses for the tests to compare. Limits have to be
 * set before the child starts, since it inherits them, and the tests that start a child skip
 * unless run as root. The summary and text tests start no child: they fill a `KeyingScheduling` by
 * hand and compare its wording.
 */
#include "platform/process/scheduling.h"

#include "unprivileged.h"

#include <QCoreApplication>
#include <QtTest>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using namespace platform;

namespace {

// Linux keeps a nice value for each thread, and PRIO_PROCESS with a thread id reads that of the
// calling thread alone.
int threadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The nice value is the last field of the line: "/autogroup-57 nice -20" gives -20. A kernel
// without autogroups has no such file, which reads as 0.
int sessionNice() {
    QFile file(QStringLiteral("/proc/self/autogroup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), -1).trimmed().toInt();
}

// The child: asks for the keying priority and says what it got and what the system reports, as
// "start N granted N S after P N" (P the policy).
int probe() {
    // Read before the request, so that a refusal can be checked against the nice value the child
    // inherited, whatever it was.
    const int start = threadNice();
    const KeyingScheduling s = requestKeyingPriority(PriorityRequest::Nice);
    // The last two numbers are asked of the kernel again, so a claim in `s` that did not take
    // effect shows up as a difference.
    std::printf("start %d granted %d %d after %d %d\n", start, s.nice, s.sessionNice,
                sched_getscheduler(0), threadNice());
    // A refused request also exits with 0; the printed numbers alone tell the outcome.
    return 0;
}

struct Probe {
    int start, nice, session, after, afterNice;
};

// Sets the soft and hard limit of `resource` for this process and its children until the end of
// the scope.
class Limit {
public:
    // Soft and hard limit get the same value. The old pair is saved first, for the destructor to
    // put back.
    Limit(int resource, rlim_t value) : m_resource(resource) {
        getrlimit(m_resource, &m_saved);
        rlimit wanted{value, value};
        // Stays false when the system refuses the change, as it does for raising a hard limit
        // without the privilege; a test can then skip.
        m_set = setrlimit(m_resource, &wanted) == 0;
    }
    ~Limit() { setrlimit(m_resource, &m_saved); }
    // A copy would restore the saved limit a second time, at the end of its own scope.
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;
    bool set() const { return m_set; }

private:
    int m_resource;
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace

class TstScheduling : public QObject {
    Q_OBJECT

private:
    // False if the child did not start, did not finish in time, exited with an error or printed
    // anything but the expected line. `ownSession` counts only when `unprivileged` is false.
    bool runProbe(Probe& p, bool unprivileged = true, bool ownSession = false) {
        ChildResult r;
        if (unprivileged) {
            r = runUnprivileged(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--probe")});
        } else {
            QProcess child;
            // Runs in the child between fork and exec; with autogroups on, the new session gets a
            // group of its own.
            if (ownSession)
                child.setChildProcessModifier([] { ::setsid(); });
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")});
            r.started = child.waitForStarted(10000) && child.waitForFinished(60000);
            r.exitCode = child.exitCode();
            r.out = child.readAllStandardOutput().trimmed();
        }
        if (!r.started || r.exitCode != 0)
            return false;
        // All five numbers must be read; a partly matching line is a failure.
        return std::sscanf(r.out.constData(), "start %d granted %d %d after %d %d", &p.start,
                           &p.nice, &p.session, &p.after, &p.afterNice) == 5;
    }

private slots:
    void refusedQuietly() {
        if (geteuid() != 0)
            QSKIP("needs root to run the child without any grant");
        // No grant at all: neither CAP_SYS_NICE nor a nice limit.
        const Limit nice(RLIMIT_NICE, 0);
        Probe p{};
        QVERIFY(runProbe(p));
        // The lowest nice a limit permits is 20 minus its value; 0 gives 20, past the weakest
        // level of 19, so nothing can be gained.
        QCOMPARE(p.nice, p.start);
        QCOMPARE(p.afterNice, p.start);
        QCOMPARE(p.after, SCHED_OTHER);
    }

    void grantedWithCapability() {
        if (geteuid() != 0)
            QSKIP("needs CAP_SYS_NICE");
        const int sessionBefore = sessionNice();
        Probe p{};
        QVERIFY(runProbe(p, false));
        QCOMPARE(p.nice, -20);
        QCOMPARE(p.afterNice, -20);
        QCOMPARE(p.after, SCHED_OTHER);
        // The child shares this session: its autogroup is not the child's to change.
        QCOMPARE(p.session, 0);
        QCOMPARE(sessionNice(), sessionBefore);
    }

    void sessionOfItsOwnIsLowered() {
        if (geteuid() != 0)
            QSKIP("needs CAP_SYS_NICE");
        // Without autogroups there is no session level to lower, and the -20 expected below could
        // not come about.
        if (!QFile::exists(QStringLiteral("/proc/self/autogroup")))
            QSKIP("no autogroups in this kernel");
        const int sessionBefore = sessionNice();
        Probe p{};
        QVERIFY(runProbe(p, false, true));
        QCOMPARE(p.nice, -20);
        QCOMPARE(p.session, -20);
        // The child lowered the group of its new session; the one this process belongs to must not
        // have moved.
        QCOMPARE(sessionNice(), sessionBefore);
    }

    void grantedByLimits() {
        if (geteuid() != 0)
            QSKIP("needs root to raise the child's limits");
        const int sessionBefore = sessionNice();
        // What limits.conf gives a group with "nice -10".
        const Limit nice(RLIMIT_NICE, 30);
        if (!nice.set())
            QSKIP("this root may not raise limits (no CAP_SYS_RESOURCE)");
        Probe p{};
        QVERIFY(runProbe(p));
        // The limit of 30 permits nice down to 20 - 30 = -10, so the request ends there and not at
        // the -20 that the capability gives.
        QCOMPARE(p.nice, -10);
        QCOMPARE(p.afterNice, -10);
        QCOMPARE(p.after, SCHED_OTHER);
        // The child shares this session's autogroup and leaves it alone.
        QCOMPARE(p.session, 0);
        QCOMPARE(sessionNice(), sessionBefore);
    }

    void summarySaysWhetherKeyingIsProtected_data() {
        QTest::addColumn<int>("nice");
        QTest::addColumn<int>("session");
        QTest::addColumn<bool>("autogroups");
        QTest::addColumn<int>("protection");
        QTest::addColumn<QString>("summary");
        const int none = static_cast<int>(KeyingProtection::None);
        const int ownSession = static_cast<int>(KeyingProtection::OwnSession);
        const int full = static_cast<int>(KeyingProtection::Full);
        const QString refused = QStringLiteral(
            "nice 0; no priority granted: keying NOT protected, other programs slow it down "
            "(README: Granting keying priority)");
        QTest::newRow("nothing granted") << 0 << 0 << true << none << refused;
        QTest::newRow("nothing granted, no autogroups") << 0 << 0 << false << none << refused;
        // A positive nice is inherited, not granted: it counts as no protection, yet the summary
        // still names the 5.
        QTest::newRow("started with nice 5, nothing granted")
            << 5 << 0 << true << none
            << QStringLiteral("nice 5; no priority granted: keying NOT protected, other programs "
                              "slow it down (README: Granting keying priority)");
        QTest::newRow("thread and session (limits.conf, root)")
            << -20 << -20 << true << full
            << QStringLiteral("nice -20 (session -20); keying protected against other programs");
        QTest::newRow("thread only, sessions shared first (setcap)")
            << -20 << 0 << true << ownSession
            << QStringLiteral("nice -20; keying protected only within its own session, NOT "
                              "against programs of other sessions (README: Granting keying "
                              "priority)");
        // With no autogroups the thread's nice counts against every program, so a session level of
        // 0 still means full protection; the row above differs by having them.
        QTest::newRow("thread only, no autogroups")
            << -10 << 0 << false << full
            << QStringLiteral("nice -10; keying protected against other programs");
    }

    void summarySaysWhetherKeyingIsProtected() {
        QFETCH(int, nice);
        QFETCH(int, session);
        QFETCH(bool, autogroups);
        QFETCH(int, protection);
        QFETCH(QString, summary);
        KeyingScheduling s;
        s.nice = nice;
        s.sessionNice = session;
        s.autogroups = autogroups;
        QCOMPARE(static_cast<int>(s.protection()), protection);
        QCOMPARE(QString::fromStdString(s.summary()), summary);
    }

    void textNamesTheLevel() {
        KeyingScheduling s;
        s.nice = -20;
        s.sessionNice = -20;
        QCOMPARE(QString::fromStdString(s.text()), QStringLiteral("nice -20 (session -20)"));
        // A session level of 0 is left out of the text altogether.
        s.sessionNice = 0;
        QCOMPARE(QString::fromStdString(s.text()), QStringLiteral("nice -20"));
    }
};

// The probe branch comes first: otherwise the child would hand `--probe` to the test runner
// instead of printing its line.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0)
        return probe();
    // Has to exist before the tests run, as `runProbe` asks it for the path of this executable.
    QCoreApplication app(argc, argv);
    TstScheduling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scheduling.moc"
