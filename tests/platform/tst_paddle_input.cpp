// The paddle's contacts read from a serial port's status lines, and the idle watch that wakes
// the message loop when one changes: the wiring as a table, then the first UART in its loopback
// mode, where OUT2 reads back as DCD and OUT1 as RI (skipped where there is no such port).

#include "platform/serial/paddle_input.h"
#include "uart_loopback.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using platform::PaddleWatcher;
using platform::PaddleWiring;
using settings::PaddleInput;

Q_DECLARE_METATYPE(settings::PaddleInput)
Q_DECLARE_METATYPE(platform::PaddleWatcher::Method)

namespace {

constexpr const char* kDevice = "/dev/ttyS0";

PaddleWiring wiring(PaddleInput dit, PaddleInput dah, bool asserted) {
    settings::PaddleSettings s;
    s.dit = dit;
    s.dah = dah;
    s.closed =
        asserted ? settings::PaddleClosedLevel::Asserted : settings::PaddleClosedLevel::Cleared;
    return PaddleWiring::from(s);
}

QString text(keyer::Contacts c) {
    return QStringLiteral("%1%2").arg(c.dit ? 'i' : '-').arg(c.dah ? 'a' : '-');
}

} // namespace

class TstPaddleInput : public QObject {
    Q_OBJECT
private slots:
    void contacts_data();
    void contacts();
    void readsPressAndRelease_data();
    void readsPressAndRelease();
    void supplyHeld_data();
    void supplyHeld();
    void failedReadKeysNothing();
    void watcherWakes_data();
    void watcherWakes();
};

void TstPaddleInput::contacts_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<PaddleInput>("dit");
    QTest::addColumn<PaddleInput>("dah");
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QString>("contacts");
    QTest::newRow("defaults, none") << 0 << PaddleInput::DSR << PaddleInput::CTS << true << "--";
    QTest::newRow("defaults, DSR")
        << TIOCM_DSR << PaddleInput::DSR << PaddleInput::CTS << true << "i-";
    QTest::newRow("defaults, CTS")
        << TIOCM_CTS << PaddleInput::DSR << PaddleInput::CTS << true << "-a";
    QTest::newRow("defaults, both and others")
        << (TIOCM_DSR | TIOCM_CTS | TIOCM_DTR | TIOCM_RTS | TIOCM_CAR) << PaddleInput::DSR
        << PaddleInput::CTS << true << "ia";
    QTest::newRow("DCD and RI") << TIOCM_RNG << PaddleInput::DCD << PaddleInput::RI << true << "-a";
    QTest::newRow("DCD and RI, DCD")
        << TIOCM_CAR << PaddleInput::DCD << PaddleInput::RI << true << "i-";
    QTest::newRow("cleared is closed, all asserted")
        << (TIOCM_CAR | TIOCM_RNG) << PaddleInput::DCD << PaddleInput::RI << false << "--";
    QTest::newRow("cleared is closed, none asserted")
        << 0 << PaddleInput::DCD << PaddleInput::RI << false << "ia";
    QTest::newRow("output lines are no contact")
        << (TIOCM_DTR | TIOCM_RTS) << PaddleInput::DSR << PaddleInput::CTS << true << "--";
}

void TstPaddleInput::contacts() {
    QFETCH(int, status);
    QFETCH(PaddleInput, dit);
    QFETCH(PaddleInput, dah);
    QFETCH(bool, asserted);
    QFETCH(QString, contacts);
    QCOMPARE(text(platform::contactsOf(status, wiring(dit, dah, asserted))), contacts);
}

void TstPaddleInput::readsPressAndRelease_data() {
    QTest::addColumn<PaddleInput>("dit");
    QTest::addColumn<PaddleInput>("dah");
    QTest::addColumn<bool>("asserted");
    QTest::newRow("dit DCD, dah RI") << PaddleInput::DCD << PaddleInput::RI << true;
    QTest::newRow("dit RI, dah DCD") << PaddleInput::RI << PaddleInput::DCD << true;
    QTest::newRow("closed is cleared") << PaddleInput::DCD << PaddleInput::RI << false;
}

void TstPaddleInput::readsPressAndRelease() {
    QFETCH(PaddleInput, dit);
    QFETCH(PaddleInput, dah);
    QFETCH(bool, asserted);
    UartLoopback loop(kDevice);
    if (!loop.ok())
        QSKIP(qPrintable(loop.why()));
    PortDescriptor port(kDevice);
    QVERIFY(port.fd >= 0);
    platform::PaddleReader input(wiring(dit, dah, asserted));
    input.attach(port.fd);
    const auto set = [&](PaddleInput line, bool closed) {
        const bool level = closed == asserted;
        line == PaddleInput::DCD ? loop.setDcd(level) : loop.setRi(level);
    };
    set(PaddleInput::DCD, false);
    set(PaddleInput::RI, false);
    QCOMPARE(text(input.read()), QStringLiteral("--"));
    set(dit, true);
    QCOMPARE(text(input.read()), QStringLiteral("i-"));
    set(dah, true);
    QCOMPARE(text(input.read()), QStringLiteral("ia"));
    set(dit, false);
    QCOMPARE(text(input.read()), QStringLiteral("-a"));
    set(dah, false);
    QCOMPARE(text(input.read()), QStringLiteral("--"));
    QVERIFY(!input.failed());
}

void TstPaddleInput::supplyHeld_data() {
    QTest::addColumn<settings::PaddleSupply>("supply");
    QTest::addColumn<int>("up");
    QTest::newRow("DTR") << settings::PaddleSupply::DTR << int(TIOCM_DTR);
    QTest::newRow("RTS") << settings::PaddleSupply::RTS << int(TIOCM_RTS);
    QTest::newRow("none") << settings::PaddleSupply::None << 0;
}

// A paddle port of its own holds its supply line up and the other output down.
void TstPaddleInput::supplyHeld() {
    QFETCH(settings::PaddleSupply, supply);
    QFETCH(int, up);
    UartLoopback loop(kDevice);
    if (!loop.ok())
        QSKIP(qPrintable(loop.why()));
    platform::PaddleReader input(wiring(PaddleInput::DCD, PaddleInput::RI, true));
    QVERIFY(input.open(QString::fromLatin1(kDevice), supply));
    QCOMPARE(loop.status() & (TIOCM_DTR | TIOCM_RTS), up);
    // Read back through the loop: DTR as DSR, RTS as CTS.
    QCOMPARE((loop.status() & TIOCM_DSR) != 0, up == TIOCM_DTR);
    QCOMPARE((loop.status() & TIOCM_CTS) != 0, up == TIOCM_RTS);
    loop.setDcd(true);
    QCOMPARE(text(input.read()), QStringLiteral("i-"));
}

void TstPaddleInput::failedReadKeysNothing() {
    // Closed is cleared: a status word of 0 would read as both closed; a failed read must not.
    platform::PaddleReader input(wiring(PaddleInput::DCD, PaddleInput::RI, false));
    QCOMPARE(text(input.read()), QStringLiteral("--"));
    QVERIFY(input.failed());
    int fds[2];
    QVERIFY(::pipe(fds) == 0); // no tty: TIOCMGET fails
    input.attach(fds[0]);
    QCOMPARE(text(input.read()), QStringLiteral("--"));
    QVERIFY(input.failed());
    ::close(fds[0]);
    ::close(fds[1]);
}

void TstPaddleInput::watcherWakes_data() {
    QTest::addColumn<PaddleWatcher::Method>("method");
    QTest::newRow("poll") << PaddleWatcher::Method::Poll;
    QTest::newRow("wait") << PaddleWatcher::Method::Wait;
}

// The watch tells the message loop of a press and of a release, and stops when asked, also from
// inside TIOCMIWAIT.
void TstPaddleInput::watcherWakes() {
    QFETCH(PaddleWatcher::Method, method);
    UartLoopback loop(kDevice);
    if (!loop.ok())
        QSKIP(qPrintable(loop.why()));
    PortDescriptor port(kDevice);
    QVERIFY(port.fd >= 0);
    loop.setDcd(false);
    loop.setRi(false);
    int told = 0;
    QEventLoop events;
    PaddleWatcher watcher([&] {
        ++told;
        events.quit();
    });
    // Runs the message loop until the watcher tells (true) or `ms` pass (false).
    const auto waitTold = [&](int ms) {
        const int before = told;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &events, &QEventLoop::quit);
        limit.start(ms);
        events.exec();
        return told > before;
    };
    QVERIFY(watcher.start(port.fd, TIOCM_CAR | TIOCM_RNG, method));
    // A press, then a release. The wait needs the UART's modem-status interrupt, which an 8250
    // in loopback (or an emulated one) may never raise: no wake there is a skip, not a failure.
    for (const bool level : {true, false}) {
        const int before = told;
        loop.setDcd(level);
        if (!waitTold(2000)) {
            watcher.stop();
            QVERIFY2(method == PaddleWatcher::Method::Wait, "the poll did not see DCD change");
            QSKIP("TIOCMIWAIT does not wake on this UART in loopback (no modem-status interrupt)");
        }
        QCOMPARE(told, before + 1);
    }
    watcher.stop();
    QVERIFY(!watcher.isRunning());
    // Nothing is told after the stop.
    loop.setDcd(true);
    QVERIFY(!waitTold(50));
    QCOMPARE(told, 2);
}

QTEST_GUILESS_MAIN(TstPaddleInput)
#include "tst_paddle_input.moc"
