// The program stopped in the middle of a send with the key down, on the real UART: the guard puts
// the key up after its bound, and once the program goes on, the send it was in ends there, as an
// abort ends one: nothing more is keyed until the operator sends again.

#include "process_info.h"
#include "settings/text_file.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QStringList kKeyerSettings{"CQ", "", "", "", "",      "",   "",   "",
                                 "",   "", "", "", "AB1CD", "20", "400"};

// RTS of the UART, read without opening it for the program: key down is RTS cleared.
struct RtsWatch {
    int fd = -1;
    RtsWatch() { fd = ::open("/dev/ttyS0", O_RDONLY | O_NOCTTY | O_NONBLOCK); }
    ~RtsWatch() {
        if (fd >= 0)
            ::close(fd);
    }
    bool readable() const {
        int bits = 0;
        return fd >= 0 && ::ioctl(fd, TIOCMGET, &bits) == 0;
    }
    bool keyDown() const {
        int bits = 0;
        return ::ioctl(fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_RTS);
    }
};

// Counts the key-downs (edges and a line found down) seen on a fast watch of the line, from its
// start to its stop.
class KeyDownCounter {
public:
    explicit KeyDownCounter(const RtsWatch& watch) : m_watch(watch) {
        m_thread = std::thread([this] {
            bool down = false;
            while (!m_stop.load(std::memory_order_relaxed)) {
                const bool now = m_watch.keyDown();
                if (now && !down)
                    m_downs.fetch_add(1, std::memory_order_relaxed);
                down = now;
            }
        });
    }
    ~KeyDownCounter() { stop(); }
    int stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_downs.load();
    }

private:
    const RtsWatch& m_watch;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_downs{0};
    std::thread m_thread;
};

struct ReleaseProbe {
    QTemporaryDir folder;
    QProcess process;
    QStringList said;

    ~ReleaseProbe() {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGCONT);
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    void start() {
        settings::writeLines(folder.filePath(QStringLiteral("dadUzada.ini")),
                             {"[ComPort1]", "Port=/dev/ttyS0"});
        settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")),
                             {"one", "one", "RTS"});
        settings::writeLines(folder.filePath(QStringLiteral("TYLOcw.cfg")), kKeyerSettings);
        process.start(QStringLiteral(RELEASE_PROBE), {folder.path()});
    }
    bool waitFor(const QString& word, int ms = 60000) {
        return waitForWord(process, said, word, ms);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
};

} // namespace

class TstGuardRelease : public QObject {
    Q_OBJECT
private slots:
    void sendEndsAfterTheGuardPutTheKeyUp();
};

void TstGuardRelease::sendEndsAfterTheGuardPutTheKeyUp() {
    RtsWatch line;
    if (!line.readable())
        QSKIP("no readable UART at /dev/ttyS0");
    ReleaseProbe probe;
    probe.start();
    QVERIFY2(probe.waitFor(QStringLiteral("sending")), qPrintable(probe.said.join('|')));

    // Stopped while a dash holds the key down (caught again if the dash ended meanwhile).
    bool stoppedDown = false;
    for (int attempt = 0; attempt < 50 && !stoppedDown; ++attempt) {
        QDeadlineTimer deadline(10000);
        while (!line.keyDown() && !deadline.hasExpired()) {
        }
        QCOMPARE(::kill(probe.pid(), SIGSTOP), 0);
        QTRY_COMPARE(processState(probe.pid()), 'T');
        stoppedDown = line.keyDown();
        if (!stoppedDown) {
            ::kill(probe.pid(), SIGCONT);
            QTRY_VERIFY(processState(probe.pid()) != 'T');
        }
    }
    QVERIFY2(stoppedDown, "the probe was never stopped with the key down");
    QElapsedTimer sinceStop;
    sinceStop.start();
    while (line.keyDown() && sinceStop.elapsed() < 5000)
        ::usleep(500);
    QVERIFY2(!line.keyDown(), "the guard did not put the key up");

    // From here until the send has returned, nothing may key the line.
    KeyDownCounter downs(line);
    QCOMPARE(::kill(probe.pid(), SIGCONT), 0);
    const bool ended = probe.waitFor(QStringLiteral("send ended"), 60000);
    const int keyedAfter = downs.stop();
    QVERIFY2(ended, qPrintable(probe.said.join('|')));
    QVERIFY2(keyedAfter == 0,
             qPrintable(QStringLiteral("%1 key-downs after the program went on").arg(keyedAfter)));
    bool told = false;
    for (const QString& s : probe.said)
        told =
            told || (s.startsWith(QLatin1String("box: ")) && s.contains(QLatin1String("put up")));
    QVERIFY2(told, qPrintable(probe.said.join('|')));

    // The operator sends again: that is keyed.
    KeyDownCounter again(line);
    probe.process.write("again\n");
    QVERIFY(probe.waitFor(QStringLiteral("sent again"), 30000));
    QVERIFY(again.stop() > 0);
}

QTEST_MAIN(TstGuardRelease)
#include "tst_guard_release.moc"
