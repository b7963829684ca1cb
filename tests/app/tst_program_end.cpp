// However the program ends, the transmitter is not left keyed and the shell that started it is
// left as it was: real signals delivered to real child processes.

#include "file_bytes.h"
#include "pseudo_terminal.h"
#include "settings/text_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

const QStringList kKeyerSettings{"CQ", "", "", "", "",      "",   "",   "",
                                 "",   "", "", "", "AB1CD", "20", "400"};

// Reads `child`'s output lines into `lines` until one equals `wanted`; false at the deadline.
bool readUntil(QProcess& child, QStringList& lines, const QString& wanted, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        while (child.canReadLine()) {
            lines << QString::fromLatin1(child.readLine()).trimmed();
            if (lines.last() == wanted)
                return true;
        }
        if (deadline.hasExpired() || !child.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
}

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

// The first child process of `pid`, or an empty text.
QString firstChild(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).trimmed();
}

} // namespace

class TstProgramEnd : public QObject {
    Q_OBJECT
private slots:
    void signalEndsInOrder_data();
    void signalEndsInOrder();
    void keysQueuedBeforeASignalAreNotKeyed();
    void ownSessionLeavesTheStartingOneAlone_data();
    void ownSessionLeavesTheStartingOneAlone();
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
    QVERIFY(readUntil(child, lines, QStringLiteral("ready")));
    if (scenario == QLatin1String("tune")) {
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("R0")); // held down
    } else {
        QVERIFY(readUntil(child, lines, QStringLiteral("R0"))); // keying has begun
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
    QVERIFY(readUntil(child, lines, QStringLiteral("ready")));
    const qsizetype before = lines.size();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    while (child.canReadLine())
        lines << QString::fromLatin1(child.readLine()).trimmed();
    // Only the key-up of the end itself: no "R0" of a keyed letter.
    QCOMPARE(lines.mid(before), (QStringList{"R1", "ended"}));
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
    QVERIFY(
        readUntil(standIn, lines,
                  QStringLiteral("vuzAZ keying priority: nice -20 (session -20); keying protected "
                                 "against other programs")));
    const QString program = firstChild(standIn.processId());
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

QTEST_MAIN(TstProgramEnd)
#include "tst_program_end.moc"
