// The WinKeyer port's pseudo-terminal and its link, with a real pseudo-terminal and a "host"
// that opens the link's path as a logger opens its port: what is found at the path and what is
// done with it; a host that opens, closes and opens again; bytes both ways untouched; the
// terminal settings a host makes; a host killed mid-stream.

#include "platform/host/pty_link.h"
#include "pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using platform::PtyLink;

class TstPtyLink : public QObject {
    Q_OBJECT
private slots:
    void linkCases_data();
    void linkCases();
    void orderedEndLeavesAForeignLink();
    void openCloseReopen();
    void bytesUntouchedBothWays();
    void hostTerminalSettings();
    void hostKilledMidStream();
    void reopenedWhileTheLoopWasBusy();
    void noWriteWithoutHost();
    void closeFromACallback();
};

namespace {

// What a PtyLink saw, in order: "open", "close" and the bytes in hex.
struct Recorder {
    QStringList events;
    QByteArray bytes;
    int opens = 0;
    int closes = 0;
    PtyLink::Callbacks callbacks() {
        return {[this](const QByteArray& b) {
                    bytes += b;
                    events << QString::fromLatin1(b.toHex());
                },
                [this] {
                    ++opens;
                    events << QStringLiteral("open");
                },
                [this] {
                    ++closes;
                    events << QStringLiteral("close");
                }};
    }
};

QByteArray target(const QString& path) {
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

// A host's end of the port: the link's path opened as a logger opens its serial port.
struct Host {
    int fd = -1;
    explicit Host(const QString& path) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Host() { close(); }
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool send(const QByteArray& b) const {
        return ::write(fd, b.constData(), b.size()) == b.size();
    }
    // Reads until `n` bytes have come or two seconds have passed without any.
    QByteArray receive(int n) const {
        QByteArray got;
        while (got.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[256];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r <= 0)
                break;
            got.append(buf, r);
        }
        return got;
    }
};

} // namespace

void TstPtyLink::linkCases_data() {
    QTest::addColumn<QString>("found"); // what is at the path before the open
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("told"); // a part of the error text
    QTest::newRow("nothing") << "none" << true << QString();
    QTest::newRow("a stale link") << "stale" << true << QString();
    QTest::newRow("a link to another pseudo-terminal") << "pty" << true << QString();
    QTest::newRow("a link to a file in use") << "foreign" << false << "which is in use";
    QTest::newRow("a relative link to a file in use") << "relative" << false << "which is in use";
    QTest::newRow("a regular file") << "file" << false << "a file of that name is there";
    QTest::newRow("a folder") << "folder" << false << "a folder of that name is there";
    QTest::newRow("a missing folder") << "nofolder" << false << "its folder does not exist";
    QTest::newRow("an unwritable folder")
        << "unwritable" << false << "its folder cannot be written to";
}

void TstPtyLink::linkCases() {
    QFETCH(QString, found);
    QFETCH(bool, opens);
    QFETCH(QString, told);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("winkeyer"));
    const QByteArray p = QFile::encodeName(path);
    const QString foreignFile = dir.filePath(QStringLiteral("keyer.dat"));
    PseudoTerminal other;
    if (found == QLatin1String("stale")) {
        QVERIFY(::symlink("/dev/pts/999999", p.constData()) == 0);
    } else if (found == QLatin1String("pty")) {
        QVERIFY(::symlink(QFile::encodeName(other.slave).constData(), p.constData()) == 0);
    } else if (found == QLatin1String("foreign")) {
        QFile f(foreignFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QVERIFY(::symlink(QFile::encodeName(foreignFile).constData(), p.constData()) == 0);
    } else if (found == QLatin1String("relative")) {
        QFile f(foreignFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        QVERIFY(::symlink("keyer.dat", p.constData()) == 0);
    } else if (found == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the operator's");
    } else if (found == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
        QFile f(path + QStringLiteral("/inside"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (found == QLatin1String("nofolder")) {
        path = dir.filePath(QStringLiteral("missing/winkeyer"));
    } else if (found == QLatin1String("unwritable")) {
        // Permission bits do not stop root: as root the folder is /sys, where no one makes links.
        if (::geteuid() == 0) {
            if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
                QSKIP("no /sys to stand for an unwritable folder");
            path = QStringLiteral("/sys/vuzaz-winkeyer");
        } else {
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("ro"))));
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(),
                            0555) == 0);
            path = dir.filePath(QStringLiteral("ro/winkeyer"));
        }
    }
    const QByteArray before = target(path);
    Recorder r;
    {
        PtyLink link(r.callbacks());
        QCOMPARE(link.open(path), opens);
        if (opens) {
            QVERIFY(link.errorText().isEmpty());
            QVERIFY(link.isOpen());
            QCOMPARE(target(path), QFile::encodeName(link.slavePath()));
            QVERIFY(link.slavePath().startsWith(QStringLiteral("/dev/pts/")));
        } else {
            QVERIFY2(link.errorText().contains(told), qPrintable(link.errorText()));
            QVERIFY(link.errorText().contains(path));
            QVERIFY(!link.isOpen());
        }
    }
    // After the ordered end: our link is gone; whatever was there is as it was.
    if (opens) {
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QCOMPARE(target(path), before);
        if (found == QLatin1String("file"))
            QCOMPARE(QFileInfo(path).size(), qint64(14));
        if (found == QLatin1String("folder"))
            QVERIFY(QFileInfo::exists(path + QStringLiteral("/inside")));
        if (found == QLatin1String("foreign") || found == QLatin1String("relative"))
            QCOMPARE(QFileInfo(foreignFile).size(), qint64(4));
    }
    if (found == QLatin1String("unwritable"))
        ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0755);
    QCOMPARE(r.opens, 0);
}

void TstPtyLink::orderedEndLeavesAForeignLink() {
    // Someone replaced our link while we ran: the ordered end leaves theirs.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    QVERIFY(::unlink(QFile::encodeName(path).constData()) == 0);
    QVERIFY(::symlink("/dev/ttyS9", QFile::encodeName(path).constData()) == 0);
    link.close();
    QCOMPARE(target(path), QByteArray("/dev/ttyS9"));
}

void TstPtyLink::openCloseReopen() {
    // Every logger opens its port, closes it and opens it again: each open is seen, its bytes
    // come through, its answers reach it, and each close is seen.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    // Several polls of the master pass with no host there: none is seen. (Nothing to wait for
    // here but the absence of a change.)
    QTest::qWait(PtyLink::kHostPollFallbackMs * 2);
    QVERIFY(!link.isHostOpen());
    QCOMPARE(r.opens, 0);
    for (int round = 1; round <= 3; ++round) {
        Host host(path);
        QVERIFY(host.fd >= 0);
        QTRY_COMPARE(r.opens, round);
        QVERIFY(link.isHostOpen());
        const int before = r.bytes.size();
        QVERIFY(host.send(QByteArray::fromHex("0002")));
        QTRY_COMPARE(r.bytes.size(), before + 2);
        QCOMPARE(r.bytes.mid(before), QByteArray::fromHex("0002"));
        QVERIFY(link.write(QByteArray::fromHex("1f")));
        QCOMPARE(host.receive(1), QByteArray::fromHex("1f"));
        host.close();
        QTRY_COMPARE(r.closes, round);
        QVERIFY(!link.isHostOpen());
    }
    QCOMPARE(r.events.join(QLatin1Char(' ')),
             QStringLiteral("open 0002 close open 0002 close open 0002 close"));
}

void TstPtyLink::bytesUntouchedBothWays() {
    // A host that never sets its terminal up: line ends, flow-control characters and high
    // bytes arrive as they were written, both ways, and nothing is echoed back to the host.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    Host host(path);
    QTRY_COMPARE(r.opens, 1);
    const QByteArray toKeyer = QByteArray::fromHex("0a0d1113037f04ff1a00");
    QVERIFY(host.send(toKeyer));
    QTRY_COMPARE(r.bytes.size(), toKeyer.size());
    QCOMPARE(r.bytes, toKeyer);
    const QByteArray toHost = QByteArray::fromHex("0d0a1311c4c003047f41");
    QVERIFY(link.write(toHost));
    QCOMPARE(host.receive(toHost.size()), toHost);
    // Nothing more: no echo of the host's own bytes, no line end added.
    pollfd p{host.fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 100), 0);
}

void TstPtyLink::hostTerminalSettings() {
    // fldigi sets raw 1200 8N2 and flushes its input; a WK3 host may ask 9600.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    for (speed_t rate : {B1200, B9600}) {
        Host host(path);
        termios t{};
        QCOMPARE(::tcgetattr(host.fd, &t), 0);
        ::cfmakeraw(&t);
        t.c_cflag |= CSTOPB | CLOCAL | CREAD;
        QCOMPARE(::cfsetispeed(&t, rate), 0);
        QCOMPARE(::cfsetospeed(&t, rate), 0);
        QCOMPARE(::tcsetattr(host.fd, TCSANOW, &t), 0);
        QCOMPARE(::tcflush(host.fd, TCIFLUSH), 0);
        QTRY_VERIFY(link.isHostOpen());
        QVERIFY(host.send(QByteArray::fromHex("000455")));
        QTRY_COMPARE(r.bytes.right(3), QByteArray::fromHex("000455"));
        QVERIFY(link.write("U"));
        QCOMPARE(host.receive(1), QByteArray("U"));
        host.close();
        QTRY_VERIFY(!link.isHostOpen());
    }
}

void TstPtyLink::hostKilledMidStream() {
    // A host killed (no close of its own, the kernel closes its descriptor) with text still
    // coming: the bytes it wrote arrive, then the close is seen, and the next host is served.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    const QByteArray p = QFile::encodeName(path);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(p.constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            ::_exit(1);
        // The CQ of a message, then the middle of a command: 0x02 without its speed.
        if (::write(fd, "CQ CQ\x02", 6) != 6)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    QTRY_COMPARE(r.bytes, QByteArray("CQ CQ\x02"));
    QCOMPARE(r.closes, 0);
    QVERIFY(::kill(child, SIGKILL) == 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QTRY_COMPARE(r.closes, 1);
    QVERIFY(!link.isHostOpen());
    Host next(path);
    QTRY_COMPARE(r.opens, 2);
    QVERIFY(next.send("K"));
    QTRY_COMPARE(r.bytes, QByteArray("CQ CQ\x02K"));
}

void TstPtyLink::reopenedWhileTheLoopWasBusy() {
    // A host closes and opens the port again while the program is keying a character (the
    // message loop does not run): the close and the new open are both seen, in that order, and
    // the new host is served.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(link.open(path));
    auto first = std::make_unique<Host>(path);
    QTRY_COMPARE(r.opens, 1);
    QVERIFY(first->send("A"));
    QTRY_COMPARE(r.bytes, QByteArray("A"));
    first.reset();     // closed, and at once
    Host second(path); // opened again before the loop runs
    QVERIFY(second.send("B"));
    QTRY_COMPARE(r.opens, 2);
    QCOMPARE(r.closes, 1);
    QTRY_COMPARE(r.bytes, QByteArray("AB"));
    QCOMPARE(r.events.join(QLatin1Char(' ')), QStringLiteral("open 41 close open 42"));
    QVERIFY(link.isHostOpen());
    QVERIFY(link.write("C"));
    QCOMPARE(second.receive(1), QByteArray("C"));
}

void TstPtyLink::noWriteWithoutHost() {
    // Answers meant for a host that has gone are not kept for the next one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    Recorder r;
    PtyLink link(r.callbacks());
    QVERIFY(!link.write("X")); // not open
    QVERIFY(link.open(path));
    QVERIFY(!link.write("X")); // no host yet
    {
        Host host(path);
        QTRY_COMPARE(r.opens, 1);
    }
    QTRY_COMPARE(r.closes, 1);
    QVERIFY(!link.write("Y"));
    Host next(path);
    QTRY_COMPARE(r.opens, 2);
    QVERIFY(link.write("Z"));
    QCOMPARE(next.receive(1), QByteArray("Z"));
    pollfd p{next.fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 100), 0);
}

void TstPtyLink::closeFromACallback() {
    // The keyer may close the port from inside a callback (a host's bytes end the program):
    // the host is told closed once, the link is removed, and nothing runs after.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("winkeyer"));
    int closes = 0;
    PtyLink* self = nullptr;
    PtyLink link({[&](const QByteArray&) { self->close(); }, [] {}, [&] { ++closes; }});
    self = &link;
    QVERIFY(link.open(path));
    Host host(path);
    QVERIFY(host.send("AB"));
    QTRY_VERIFY(!link.isOpen());
    QCOMPARE(closes, 1);
    QVERIFY(!QFileInfo(path).isSymLink());
    QCoreApplication::processEvents(); // the notifier's deferred deletion runs without harm
}

QTEST_GUILESS_MAIN(TstPtyLink)
#include "tst_pty_link.moc"
