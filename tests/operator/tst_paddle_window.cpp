// The paddle in the operator window: its contacts scripted (closed from a chosen line call or
// contact read until the paddle's own send keys down), the line calls recorded. A closing while
// a message, the type-ahead, a logger's text or a calibration keys ends that send after the
// element in progress and the paddle's dot follows; what waited is dropped, the type-ahead box
// keeps its text, the logger hears "break", the calibration keeps its factor and says so. The
// closing in a key-up unit is seen within a few contact reads, not at the unit's end. The
// watchdog is said; the decoded text is shown.

#include "operator/paddle_sender.h"
#include "operator_fixture.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/status_bar.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

using Call = platform::RecordingBackend::Call;

namespace {

struct SaidLog {
    QStringList said;
    SaidLog() {
        platform::watchSaid([this](const QString& text) { said << text; });
    }
    ~SaidLog() { platform::watchSaid(nullptr); }
    QString all() const { return said.join(QLatin1Char('|')); }
};

// A window keying DTR (key down: the line cleared) with a paddle whose dit contact the test
// closes; it opens again once the paddle's own send has keyed a unit down (a tap).
struct PaddleWindow {
    OperatorFixture f;
    std::unique_ptr<TcwFm> w;
    bool closed = false;
    bool tapped = false; // the paddle keyed down: the contact is open again
    int reads = 0;       // contact reads in all
    int readsAtClosing = -1;
    int readsAtPaddleDown = -1;
    int callsAtClosing = -1;
    // Closes the contact at line call `call` (from 1, counted from the start of the test) or,
    // with `atRead`, at the first contact read after that call.
    int closeAtCall = -1;
    bool atRead = false;
    // With `atRead`: the closing comes at this read after that call, inside the unit the call
    // began when the contacts are read within it (every pass here), else units later.
    static constexpr int kReadsIntoTheUnit = 5;
    int readsSinceCall = 0;
    int calls = 0;
    int lastCallBeforePaddle = 0; // calls before the paddle's send
    QStringList paddleCalls;      // the paddle's send's
    QStringList otherCalls;       // every other

    explicit PaddleWindow(keyer::PaddleMode mode = keyer::PaddleMode::IambicB,
                          const QByteArray& ini = QByteArray()) {
        f.storeKeyingLine(QStringLiteral("DTR"));
        if (!ini.isEmpty()) {
            QFile file(f.path(QStringLiteral("dadUzada.ini")));
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        w = f.makeWindow();
        f.showActive(*w);
        w->paddle()->setContactSource([this] {
            ++reads;
            if (closeAtCall > 0 && atRead && !closed && calls >= closeAtCall &&
                ++readsSinceCall >= kReadsIntoTheUnit) {
                closed = true;
                readsAtClosing = reads;
                callsAtClosing = calls;
            }
            keyer::Contacts c;
            c.dit = closed && !tapped;
            return c;
        });
        settings::PaddleSettings s;
        s.enabled = true;
        s.mode = mode;
        w->setPaddleSettings(s);
        f.port->clear();
        f.port->afterCall = [this](const platform::RecordingBackend::Event& e) {
            if (e.call != Call::DTR)
                return;
            ++calls;
            const QString call = e.level ? QStringLiteral("D1") : QStringLiteral("D0");
            if (w->paddle()->sending()) {
                paddleCalls << call;
                if (!e.level && !tapped) {
                    tapped = true;
                    readsAtPaddleDown = reads;
                }
                return;
            }
            otherCalls << call;
            if (paddleCalls.isEmpty())
                lastCallBeforePaddle = calls;
            if (closeAtCall > 0 && !atRead && calls == closeAtCall) {
                closed = true;
                callsAtClosing = calls;
            }
        };
    }

    // Message 1 ("TEST") sent, the contact closed a few reads into the unit that line call `call`
    // began; back once the paddle's send has ended (or the test failed).
    void sendMessageClosedInUnitOf(int call) {
        parts(w).Edit2()->setText(QStringLiteral("TEST"));
        closeAtCall = call;
        atRead = true;
        parts(w).Button11()->Click();
        QTRY_VERIFY(tapped);
        QTRY_VERIFY(!w->paddle()->sending());
    }

    // The DTR calls before the paddle's send, and the paddle's.
    QString before() const {
        return QStringList(otherCalls.mid(0, lastCallBeforePaddle)).join(QLatin1Char(' '));
    }
    QString paddles() const { return paddleCalls.join(QLatin1Char(' ')); }
};

// The paddle's dot and the idle units after it up to a word's gap of the spacing in force (key
// down: DTR cleared).
QString paddleDot() {
    QString s = QStringLiteral("D0");
    for (int i = 0; i < keyer::wordGapUnits(keyer::TimingSettings{}.spacing); ++i)
        s += QStringLiteral(" D1");
    return s;
}

} // namespace

class TstPaddleWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void breakInEndsAMessageAfterTheElement();
    void paddleBetweenTwoCharactersEndsTheMessage();
    void breakInLeavesTheTypeAheadInItsBox();
    void breakInDropsALoggersText();
    void breakInEndsACalibrationAndKeepsTheFactor();
    void closingInAKeyUpUnitSeenWithinAFewReads_data();
    void closingInAKeyUpUnitSeenWithinAFewReads();
    void unitAfterAnElementKeptWhole();
    void watchdogIsSaid();
    void paddlesTextIsShownNotKeyedAgain();
};

// Message 1 " TEST " keys its space and T's dash; the contact closes at the dash's first unit.
// The dash is keyed whole, its key-up unit cut, then the paddle's dot: nothing more of TEST, and
// message 2, which waited, is dropped.
void TstPaddleWindow::breakInEndsAMessageAfterTheElement() {
    PaddleWindow p;
    parts(p.w).Edit2()->setText(QStringLiteral("TEST"));
    SaidLog log;
    const QString space = expectedCalls(QStringLiteral(" "), 'D');
    p.closeAtCall = static_cast<int>(space.count(QLatin1Char('D'))) + 1; // the dash's first unit
    bool queued = false;
    const auto record = p.f.port->afterCall;
    p.f.port->afterCall = [&](const platform::RecordingBackend::Event& e) {
        record(e);
        if (!queued && p.calls == 2) {
            queued = true;
            parts(p.w).Button13()->Click(); // message 2 waits behind message 1
        }
    };
    parts(p.w).Button11()->Click();
    QTRY_VERIFY(p.tapped);
    QTRY_VERIFY(!p.w->paddle()->sending());
    // The dash whole, its key-up unit (cut at the contacts' next read), the stop's key-up.
    QCOMPARE(p.before(), space + QStringLiteral(" D0 D0 D0 D1 D1"));
    QCOMPARE(p.paddles(), paddleDot());
    QCOMPARE(p.f.port->lastLevel(Call::DTR), 1);
    QVERIFY2(log.said.contains(QStringLiteral("Paddle: dropped message 2")), qPrintable(log.all()));
    QVERIFY2(log.said.contains(QStringLiteral("Paddle: ended message 1")), qPrintable(log.all()));
    QVERIFY(!log.said.contains(QStringLiteral("Message 1 sent")));
    QCOMPARE(parts(p.w).sendQueue().waiting(), 0);
    // Nothing waited: nothing more is keyed.
    p.f.port->clear();
    QCoreApplication::processEvents();
    QCOMPARE(p.f.port->lineCalls(), QString());
}

// The idle watch may wake the message loop between two characters of a message (no character is
// keyed then, so no stop source sees the closing): the paddle's send that runs there ends the
// message as a break-in does.
void TstPaddleWindow::paddleBetweenTwoCharactersEndsTheMessage() {
    PaddleWindow p;
    parts(p.w).Edit2()->setText(QStringLiteral("TEST"));
    SaidLog log;
    const QString space = expectedCalls(QStringLiteral(" "), 'D');
    bool posted = false;
    const auto record = p.f.port->afterCall;
    p.f.port->afterCall = [&](const platform::RecordingBackend::Event& e) {
        record(e);
        if (!posted && p.calls == 1) {
            posted = true; // runs after the space, before T
            QMetaObject::invokeMethod(
                p.w.get(),
                [&] {
                    p.closed = true;
                    p.w->paddle()->run();
                },
                Qt::QueuedConnection);
        }
    };
    parts(p.w).Button11()->Click();
    QTRY_VERIFY(p.tapped);
    QTRY_VERIFY(!p.w->paddle()->sending());
    QCOMPARE(p.before(), space);
    QCOMPARE(p.paddles(), paddleDot());
    QCOMPARE(p.otherCalls.size(), space.count(QLatin1Char('D'))); // nothing of TEST after it
    QVERIFY2(log.said.contains(QStringLiteral("Paddle: ended message 1")), qPrintable(log.all()));
}

void TstPaddleWindow::breakInLeavesTheTypeAheadInItsBox() {
    PaddleWindow p;
    parts(p.w).Memo3()->setText(QStringLiteral("TEST"));
    p.closeAtCall = 10;
    SaidLog log;
    parts(p.w).Button15()->Click();
    QTRY_VERIFY(p.tapped);
    QTRY_VERIFY(!p.w->paddle()->sending());
    QCOMPARE(parts(p.w).Memo3()->text(), QStringLiteral("TEST"));
    QVERIFY(!p.before().contains(expectedCalls(QStringLiteral("TEST"), 'D')));
    QCOMPARE(p.paddles(), paddleDot());
    QVERIFY2(log.said.contains(QStringLiteral("Paddle: ended type-ahead")), qPrintable(log.all()));
}

// A logger's "ESC h" waits for its text to be keyed: the paddle's break-in drops the text as an
// abort does, and the logger hears "break".
void TstPaddleWindow::breakInDropsALoggersText() {
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    PaddleWindow p(keyer::PaddleMode::IambicB,
                   "[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) + "\r\n");
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    QByteArray received;
    connect(&client, &QUdpSocket::readyRead, this,
            [&] { received += client.receiveDatagram().data(); });
    p.closeAtCall = 6;
    client.writeDatagram("\x1bhcat", QHostAddress::LocalHost, port);
    client.writeDatagram("TEST TEST", QHostAddress::LocalHost, port);
    QTRY_COMPARE(received, QByteArray("break\r\n"));
    QTRY_VERIFY(p.tapped);
    QTRY_VERIFY(!p.w->paddle()->sending());
    QCOMPARE(parts(p.w).networkKeyer()->queuedBytes(), 0u);
    QCOMPARE(p.paddles(), paddleDot());
    QVERIFY(!p.before().contains(expectedCalls(QStringLiteral("TE"), 'D')));
}

void TstPaddleWindow::breakInEndsACalibrationAndKeepsTheFactor() {
    PaddleWindow p;
    parts(p.w).SpinEdit2()->setValue(455);
    parts(p.w).init_CW();
    SaidLog log;
    p.closeAtCall = 40; // in the first test run
    QTest::keyClick(parts(p.w).memo1(), Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY(p.tapped);
    QTRY_VERIFY(!parts(p.w).calibrating());
    QCOMPARE(parts(p.w).SpinEdit2()->value(), 455);
    QCOMPARE(parts(p.w).speed().Unit_Count, 455 / 20);
    QTRY_VERIFY2(
        log.said.contains(QStringLiteral("Calibration ended by the paddle: the factor stays 455")),
        qPrintable(log.all()));
    QVERIFY2(log.said.contains(QStringLiteral("Paddle: ended the calibration")),
             qPrintable(log.all()));
    QCOMPARE(p.paddles(), paddleDot());
}

// The contact closes in the middle of a key-up unit of the message's leading space (some twenty
// passes, the contacts read about every millisecond: every pass here), at its fifth read: the
// unit ends at that read and the paddle keys down within a few reads, with no further unit of
// the message. Were the contacts read only between units, the fifth read would come units later.
// The space's last unit (its end mark) is a key-up unit like the others.
void TstPaddleWindow::closingInAKeyUpUnitSeenWithinAFewReads_data() {
    QTest::addColumn<int>("closeAtCall");
    QTest::newRow("a unit of the space") << 2;
    QTest::newRow("the space's end mark") << 8;
}

void TstPaddleWindow::closingInAKeyUpUnitSeenWithinAFewReads() {
    QFETCH(int, closeAtCall);
    PaddleWindow p;
    QCOMPARE(expectedCalls(QStringLiteral(" "), 'D').count(QLatin1Char('D')), 8);
    const std::int64_t passesPerUnit = parts(p.w).speed().unitSteps(1);
    QVERIFY2(passesPerUnit >= 10, qPrintable(QString::number(passesPerUnit)));
    p.sendMessageClosedInUnitOf(closeAtCall);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(p.callsAtClosing, closeAtCall);
    // No unit of the message after the closing's: its one call more is the stop's key-up.
    QCOMPARE(p.lastCallBeforePaddle, closeAtCall + 1);
    QCOMPARE(p.otherCalls.mid(0, closeAtCall + 1).join(QLatin1Char(' ')),
             QStringList(closeAtCall + 1, QStringLiteral("D1")).join(QLatin1Char(' ')));
    QVERIFY2(p.readsAtPaddleDown - p.readsAtClosing <= 3,
             qPrintable(QStringLiteral("closed at read %1, down at read %2")
                            .arg(p.readsAtClosing)
                            .arg(p.readsAtPaddleDown)));
}

// Closed early in the key-up unit right after the message's first element (T's dash): that unit
// is walked whole before the paddle's dot, so that the two elements keep a unit apart and do not
// run into one long element.
void TstPaddleWindow::unitAfterAnElementKeptWhole() {
    PaddleWindow p;
    const int keyUpAfterDash = 8 + 3 + 1; // the space, the dash, its key-up
    const std::int64_t passesPerUnit = parts(p.w).speed().unitSteps(1);
    QVERIFY2(passesPerUnit >= 10, qPrintable(QString::number(passesPerUnit)));
    p.sendMessageClosedInUnitOf(keyUpAfterDash);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(p.callsAtClosing, keyUpAfterDash);
    QCOMPARE(p.before(),
             expectedCalls(QStringLiteral(" "), 'D') + QStringLiteral(" D0 D0 D0 D1 D1"));
    // Every pass of that unit read once, the closing at the fifth: the rest of the unit's passes
    // come before the paddle keys down.
    const int rest = static_cast<int>(passesPerUnit) - PaddleWindow::kReadsIntoTheUnit;
    QVERIFY2(p.readsAtPaddleDown - p.readsAtClosing >= rest,
             qPrintable(QStringLiteral("closed at read %1, down at read %2, %3 passes a unit")
                            .arg(p.readsAtClosing)
                            .arg(p.readsAtPaddleDown)
                            .arg(passesPerUnit)));
    QCOMPARE(p.paddles(), paddleDot());
}

void TstPaddleWindow::watchdogIsSaid() {
    PaddleWindow p(keyer::PaddleMode::Straight);
    SaidLog log;
    p.closed = true;
    p.tapped = false;
    // Held closed: the contact never opens (the tap rule is left out).
    p.w->paddle()->setContactSource([] {
        keyer::Contacts c;
        c.dit = true;
        return c;
    });
    p.w->paddle()->run();
    const QString text = QStringLiteral(
        "The paddle's contact stayed closed for 5 seconds: nothing is keyed until it opens.");
    QVERIFY2(log.said.contains(text), qPrintable(log.all()));
    QCOMPARE(parts(p.w).StatusBar1()->panelText(0), text);
    QCOMPARE(p.f.port->lastLevel(Call::DTR), 1);
    // Still closed: nothing keyed.
    p.f.port->clear();
    p.w->paddle()->run();
    QCOMPARE(p.f.port->lineCalls(), QString());
}

// What the paddle keyed is read back and shown beside the messages, and said a word at a time;
// the keyboard line does not get it, so nothing keys it a second time.
void TstPaddleWindow::paddlesTextIsShownNotKeyedAgain() {
    PaddleWindow p;
    SaidLog log;
    p.closed = true;
    p.w->paddle()->run();
    QCOMPARE(p.paddles(), paddleDot());
    QCOMPARE(parts(p.w).PaddleText()->text(), QStringLiteral("E "));
    QVERIFY2(log.said.contains(QStringLiteral("E")), qPrintable(log.all()));
    QCOMPARE(parts(p.w).memo1()->text(), QString());
    p.f.port->clear();
    QCoreApplication::processEvents();
    QCOMPARE(p.f.port->lineCalls(), QString());
}

QTEST_MAIN(TstPaddleWindow)
#include "tst_paddle_window.moc"
