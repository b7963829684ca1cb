// The guard process on the real UART: a program killed outright (SIGKILL, nothing of its own
// runs) while it holds the keying line at key down leaves the line at key up all the same.

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class TstLineGuard : public QObject {
    Q_OBJECT
private slots:
    void killedProgramLeavesKeyUp_data();
    void killedProgramLeavesKeyUp();
};

void TstLineGuard::killedProgramLeavesKeyUp_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("DTR") << "DTR";
    QTest::newRow("RTS") << "RTS";
}

void TstLineGuard::killedProgramLeavesKeyUp() {
    QFETCH(QString, line);
    const char* device = "/dev/ttyS0";
    const int watch = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int bits = 0;
    if (watch < 0 || ::ioctl(watch, TIOCMGET, &bits) != 0)
        QSKIP("no readable UART at /dev/ttyS0");
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    const int mask = line == QLatin1String("DTR") ? TIOCM_DTR : TIOCM_RTS;
    const auto level = [&] {
        int now = 0;
        return ::ioctl(watch, TIOCMGET, &now) == 0 && (now & mask);
    };

    QProcess program;
    program.start(QStringLiteral(GUARD_PROBE), {QString::fromLatin1(device), line});
    QVERIFY(program.waitForReadyRead(30000));
    QCOMPARE(program.readLine().trimmed(), QByteArray("held"));
    QVERIFY(!level()); // key down

    QElapsedTimer sinceKill;
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    sinceKill.start();
    while (!level() && sinceKill.elapsed() < 2000)
        ::usleep(500);
    const qint64 ms = sinceKill.elapsed();
    QVERIFY(program.waitForFinished(10000));
    QVERIFY2(level(), "the line stayed at key down");
    qInfo("%s at key up %lld ms after SIGKILL", qPrintable(line), static_cast<long long>(ms));
}

QTEST_MAIN(TstLineGuard)
#include "tst_line_guard.moc"
