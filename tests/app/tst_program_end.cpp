// However the program ends, the transmitter is not left keyed and the shell that started it is
// left as it was: real signals delivered to real child processes.

#include "file_bytes.h"
#include "process_info.h"
#include "pseudo_terminal.h"
#include "settings/text_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QStringList kKeyerSettings{"CQ", "", "", "", "",      "",   "",   "",
                                 "",   "", "", "", "AB1CD", "20", "400"};

// The nice value of a process's autogroup, or a value no autogroup has when it cannot be read.
int autogroupNice(const QString& pid) {
    QFile file(QStringLiteral("/proc/%1/autogroup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 100;
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), -1).trimmed().toInt();
}

QString autogroupName(const QString& pid) {
    QFile file(QStringLiteral("/proc/%1/autogroup").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 0)
                                          : QString();
}

// The first child process of `pid` as text, or an empty text.
QString firstChildText(qint64 pid) {
    const pid_t child = firstChild(pid);
    return child ? QString::number(child) : QString();
}

// Whether the process `pid` holds the file `path` open.
bool holdsOpen(const QString& pid, const QString& path) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == path)
            return true;
    return false;
}

// Whether `sig` is ignored by the process `pid` (its SigIgn mask).
bool ignores(const QString& pid, int sig) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// The real program copied into a folder of its own with a pseudo terminal for its port and RTS
// as its keying line, started by fork and exec so that the test sees the wait status (a signal,
// a core dump, a stop) as a shell does.
struct RealProgram {
    PseudoTerminal pty;
    QTemporaryDir folder;
    pid_t pid = -1; // what was started: the stand-in, or a shell
    RealProgram() {
        QFile::copy(QStringLiteral(VUZAZ_PROGRAM), folder.filePath(QStringLiteral("VUZaz")));
        settings::writeLines(folder.filePath(QStringLiteral("dadUzada.ini")),
                             {"[ComPort1]", "Port=" + pty.slave});
        settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")),
                             {"one", "one", "RTS"});
        settings::writeLines(folder.filePath(QStringLiteral("TYLOcw.cfg")), kKeyerSettings);
    }
    ~RealProgram() {
        if (pid > 0) {
            ::kill(-pid, SIGKILL); // its process group; the program follows its stand-in
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Runs `argv` in the folder, in a process group of its own (as a shell runs a job), output
    // to a file; `inChild` runs first in the child (async-signal-safe calls only).
    void start(const QStringList& args, void (*inChild)() = nullptr) {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        const QByteArray dir = folder.path().toLocal8Bit();
        const int out = ::open(folder.filePath(QStringLiteral("out.log")).toLocal8Bit().constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (inChild)
                inChild();
            if (::chdir(dir.constData()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out);
    }
    void startProgram(void (*inChild)() = nullptr) {
        start({folder.filePath(QStringLiteral("VUZaz"))}, inChild);
    }
    // The program under the stand-in `standIn`, once it has opened its port (its window exists).
    QString programOf(const QString& standIn, int ms = 30000) const {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            const QString program = firstChildText(standIn.toLongLong());
            if (!program.isEmpty() && holdsOpen(program, pty.slave))
                return program;
            QTest::qWait(20);
        }
        return QString();
    }
    // The wait status of what was started, once it has ended (or stopped, with WUNTRACED);
    // -1 at the deadline.
    int waitStatus(int flags = 0, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        int status = 0;
        while (!deadline.hasExpired()) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG | flags);
            if (r == pid) {
                if (!WIFSTOPPED(status))
                    pid = -1;
                return status;
            }
            QTest::qWait(20);
        }
        return -1;
    }
};

} // namespace

class TstProgramEnd : public QObject {
    Q_OBJECT
private slots:
    void signalEndsInOrder_data();
    void signalEndsInOrder();
    void keysQueuedBeforeASignalAreNotKeyed();
    void signalEndsWhileABoxWaits();
    void ownSessionLeavesTheStartingOneAlone_data();
    void ownSessionLeavesTheStartingOneAlone();
    void endsByTheSignalSoARestartLoopStops();
    void ignoredHangUpStaysIgnored();
    void crashLeavesTheProgramsCoreDump();
    void ctrlZStopsBothAndContinueGoesOn();
};

void TstProgramEnd::signalEndsInOrder_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM during a TUNE hold") << "tune" << SIGTERM;
    QTest::newRow("SIGINT during a TUNE hold") << "tune" << SIGINT;
    QTest::newRow("SIGHUP during a TUNE hold") << "tune" << SIGHUP;
    QTest::newRow("SIGQUIT during a TUNE hold") << "tune" << SIGQUIT;
    QTest::newRow("SIGTERM during a send") << "send" << SIGTERM;
    QTest::newRow("SIGINT during a send") << "send" << SIGINT;
}

// A signal ends a hold or a send in order: the line at key up, the closing steps run (files
// written), no character after the one in progress, and the status tells the signal.
void TstProgramEnd::signalEndsInOrder() {
    QFETCH(QString, scenario);
    QFETCH(int, sig);
    QTemporaryDir folder;
    const QString choiceFile = folder.filePath(QStringLiteral("TYLOcwport.cfg"));
    settings::writeLines(choiceFile, {"one", "one", "RTS"});
    const QString keyerFile = folder.filePath(QStringLiteral("TYLOcw.cfg"));
    settings::writeLines(keyerFile, kKeyerSettings);
    const QByteArray keyerBefore = readAll(keyerFile);

    QProcess child;
    child.start(QStringLiteral(END_PROBE), {folder.path(), scenario});
    QStringList lines;
    QVERIFY(waitForWord(child, lines, QStringLiteral("ready")));
    if (scenario == QLatin1String("tune")) {
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("R0")); // held down
    } else {
        QVERIFY(waitForWord(child, lines, QStringLiteral("R0"))); // keying has begun
        while (child.canReadLine())
            lines << QString::fromLatin1(child.readLine()).trimmed();
    }
    const qsizetype before = lines.size();
    QVERIFY(QFile::remove(choiceFile));
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), sig), 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + sig);
    while (child.canReadLine())
        lines << QString::fromLatin1(child.readLine()).trimmed();
    QCOMPARE(lines.last(), QStringLiteral("ended"));
    const QStringList after = lines.mid(before, lines.size() - before - 1);
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.last(), QStringLiteral("R1"));
    // "0" is 23 symbols: at most the character in progress, a few calls read late, and the
    // key-up of the end; the whole text would be thousands.
    QVERIFY2(after.size() <= 50, qPrintable(QString::number(after.size())));
    // The close button's files: the port choice and the serial settings. The keyer settings
    // file is Exit's alone: the factor of the start-up calibration (700 here) is not in it.
    QCOMPARE(readAll(choiceFile), QByteArray("one\r\none\r\nRTS\r\n"));
    QVERIFY(readAll(folder.filePath(QStringLiteral("dadUzada.ini"))).contains("BaudRate=9600"));
    QCOMPARE(readAll(keyerFile), keyerBefore);
}

// Typed keys waiting in the queue when the request to end comes are not keyed: the message loop
// may hand them out before it reads the request, and each would key a whole character.
void TstProgramEnd::keysQueuedBeforeASignalAreNotKeyed() {
    QTemporaryDir folder;
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")), {"one", "one", "RTS"});
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcw.cfg")), kKeyerSettings);
    QProcess child;
    child.start(QStringLiteral(END_PROBE), {folder.path(), QStringLiteral("typed")});
    QStringList lines;
    QVERIFY(waitForWord(child, lines, QStringLiteral("ready")));
    const qsizetype before = lines.size();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    while (child.canReadLine())
        lines << QString::fromLatin1(child.readLine()).trimmed();
    // Only the key-up of the end itself: no "R0" of a keyed letter.
    QCOMPARE(lines.mid(before), (QStringList{"R1", "ended"}));
}

// A box waiting for an answer (the one that says network keying is off, say) does not hold up an
// end signal: nobody may be there to answer it.
void TstProgramEnd::signalEndsWhileABoxWaits() {
    QTemporaryDir folder;
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")), {"one", "one", "RTS"});
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcw.cfg")), kKeyerSettings);
    QProcess child;
    child.start(QStringLiteral(END_PROBE), {folder.path(), QStringLiteral("box")});
    QStringList lines;
    QVERIFY(waitForWord(child, lines, QStringLiteral("ready")));
    QVERIFY(waitForWord(child, lines, QStringLiteral("box waiting"))); // its own loop runs
    QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
    QVERIFY2(child.waitForFinished(10000), "the program waited for the box");
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    while (child.canReadLine())
        lines << QString::fromLatin1(child.readLine()).trimmed();
    QCOMPARE(lines.last(), QStringLiteral("ended"));
    QVERIFY(readAll(folder.filePath(QStringLiteral("dadUzada.ini"))).contains("BaudRate"));
}

void TstProgramEnd::ownSessionLeavesTheStartingOneAlone_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("toProgram"); // to the program itself, not to its stand-in
    QTest::addColumn<bool>("filesWritten");
    QTest::newRow("SIGTERM") << SIGTERM << false << true;
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT << false << true;
    QTest::newRow("SIGKILL to the stand-in") << SIGKILL << false << true;
    QTest::newRow("SIGKILL to the program") << SIGKILL << true << false;
}

// The real program runs in a session of its own: the autogroup priority it asks for is its own,
// and the session that started it keeps its value before, during and after the program, however
// the program ends.
void TstProgramEnd::ownSessionLeavesTheStartingOneAlone() {
    QFETCH(int, sig);
    QFETCH(bool, toProgram);
    QFETCH(bool, filesWritten);
    const QString self = QString::number(QCoreApplication::applicationPid());
    if (autogroupNice(self) == 100)
        QSKIP("no autogroups in this kernel");
    if (geteuid() != 0)
        QSKIP("needs the priority grant of root");
    const int startingNice = autogroupNice(self);
    const QString startingGroup = autogroupName(self);
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    QTemporaryDir folder;
    QVERIFY(QFile::copy(QStringLiteral(VUZAZ_PROGRAM), folder.filePath(QStringLiteral("VUZaz"))));
    settings::writeLines(folder.filePath(QStringLiteral("dadUzada.ini")),
                         {"[ComPort1]", "Port=" + pty.slave});
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")), {"one", "one", "RTS"});
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcw.cfg")), kKeyerSettings);

    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::MergedChannels);
    standIn.start(folder.filePath(QStringLiteral("VUZaz")), {});
    QVERIFY(standIn.waitForStarted());
    QStringList lines;
    // Printed once the program has asked for its priority.
    QVERIFY(waitForWord(
        standIn, lines,
        QStringLiteral("vuzAZ keying priority: nice -20 (session -20); keying protected "
                       "against other programs")));
    const QString program = firstChildText(standIn.processId());
    QVERIFY(!program.isEmpty());
    QVERIFY(autogroupName(program) != startingGroup);
    QCOMPARE(autogroupNice(program), -20);
    QCOMPARE(autogroupNice(self), startingNice);

    const pid_t target = toProgram ? program.toInt() : static_cast<pid_t>(standIn.processId());
    QCOMPARE(::kill(target, sig), 0);
    QVERIFY(standIn.waitForFinished(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/") + program), 10000);
    QCOMPARE(autogroupNice(self), startingNice);
    QCOMPARE(autogroupName(self), startingGroup);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("dadUzada.ini"))).contains("BaudRate"),
             filesWritten);
}

// Ctrl+C in a terminal reaches the shell's loop and the stand-in; the program closes in order and
// then ends by SIGINT, like its stand-in, so bash leaves the loop instead of starting it again.
void TstProgramEnd::endsByTheSignalSoARestartLoopStops() {
    RealProgram p;
    QVERIFY(!p.pty.slave.isEmpty());
    p.start({QStringLiteral("/bin/bash"), QStringLiteral("-c"),
             QStringLiteral("while :; do echo start >>starts; ./VUZaz; done")});
    const QString standIn = [&] {
        QDeadlineTimer deadline(30000);
        QString s;
        while (s.isEmpty() && !deadline.hasExpired()) {
            s = firstChildText(p.pid);
            QTest::qWait(10);
        }
        return s;
    }();
    QVERIFY(!standIn.isEmpty());
    const QString program = p.programOf(standIn);
    QVERIFY(!program.isEmpty());
    QCOMPARE(::kill(-p.pid, SIGINT), 0); // as the terminal sends it: to the whole job
    const int status = p.waitStatus();
    QVERIFY2(status != -1, "the loop went on");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGINT);
    QCOMPARE(readAll(p.folder.filePath(QStringLiteral("starts"))), QByteArray("start\n"));
    // The closing steps ran before the end.
    QVERIFY(readAll(p.folder.filePath(QStringLiteral("dadUzada.ini"))).contains("BaudRate"));
}

// Started under nohup (SIGHUP ignored), neither the stand-in nor the program ends when the
// terminal goes.
void TstProgramEnd::ignoredHangUpStaysIgnored() {
    RealProgram p;
    QVERIFY(!p.pty.slave.isEmpty());
    p.startProgram([] { ::signal(SIGHUP, SIG_IGN); });
    const QString standIn = QString::number(p.pid);
    const QString program = p.programOf(standIn);
    QVERIFY(!program.isEmpty());
    QVERIFY(ignores(standIn, SIGHUP));
    QVERIFY(ignores(program, SIGHUP));
    ::kill(p.pid, SIGHUP);
    ::kill(program.toInt(), SIGHUP);
    QCOMPARE(::kill(p.pid, SIGTERM), 0);
    const int status = p.waitStatus();
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGTERM); // ended by the SIGTERM, not by the hang-up
}

// A program that crashes leaves its own core dump; the stand-in ends by the same signal without
// writing one over it.
void TstProgramEnd::crashLeavesTheProgramsCoreDump() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer takes SIGSEGV for its own report and turns core dumps off.
    QSKIP("not under AddressSanitizer");
#endif
    QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
    QVERIFY(pattern.open(QIODevice::ReadOnly));
    const QByteArray core = pattern.readAll().trimmed();
    if (core.startsWith('|') || core.contains('/'))
        QSKIP("core dumps do not go to the crashing program's folder here");
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max == 0)
        QSKIP("core dumps are not allowed here");
    RealProgram p;
    QVERIFY(!p.pty.slave.isEmpty());
    p.startProgram([] {
        rlimit all{};
        ::getrlimit(RLIMIT_CORE, &all);
        all.rlim_cur = all.rlim_max;
        ::setrlimit(RLIMIT_CORE, &all);
    });
    const QString program = p.programOf(QString::number(p.pid));
    QVERIFY(!program.isEmpty());
    QCOMPARE(::kill(program.toInt(), SIGSEGV), 0);
    const int status = p.waitStatus();
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGSEGV);
    QVERIFY2(!WCOREDUMP(status), "the stand-in dumped core");
    const QStringList cores =
        QDir(p.folder.path()).entryList({QStringLiteral("core*")}, QDir::Files);
    QVERIFY2(!cores.isEmpty(), "no core dump of the program");
}

// Ctrl+Z stops the job as the shell expects (the stand-in reports itself stopped) and stops the
// program with it; fg or bg (SIGCONT) lets both go on.
void TstProgramEnd::ctrlZStopsBothAndContinueGoesOn() {
    RealProgram p;
    QVERIFY(!p.pty.slave.isEmpty());
    p.startProgram();
    const QString program = p.programOf(QString::number(p.pid));
    QVERIFY(!program.isEmpty());
    QCOMPARE(::kill(-p.pid, SIGTSTP), 0);
    const int stopped = p.waitStatus(WUNTRACED);
    QVERIFY(WIFSTOPPED(stopped));
    QTRY_COMPARE(processState(program.toLongLong()), 'T');
    QCOMPARE(::kill(-p.pid, SIGCONT), 0);
    QTRY_VERIFY(processState(program.toLongLong()) != 'T');
    QVERIFY(processState(p.pid) != 'T');
    QCOMPARE(::kill(p.pid, SIGTERM), 0);
    const int status = p.waitStatus();
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGTERM);
}

QTEST_MAIN(TstProgramEnd)
#include "tst_program_end.moc"
