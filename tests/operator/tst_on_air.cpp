// The transmitter is keyed only when the operator keys: the keying line is at key down (cleared)
// only inside keyed characters and TUNE holds, never while the program starts or after it ends.

#include "operator_fixture.h"

#include <QFile>
#include <QtTest>

using Call = platform::RecordingBackend::Call;

class TstOnAir : public QObject {
    Q_OBJECT
private slots:
    void startNeverKeys_data();
    void startNeverKeys();
    void keyDownOnlyInsideCharacters();
    void endLeavesKeyUp_data();
    void endLeavesKeyUp();
};

namespace {

// The level of the last call on `line`, or -1 when there was none.
int lastLevel(const platform::RecordingBackend::Log& log, Call line) {
    int level = -1;
    for (const auto& e : log.events)
        if (e.call == line)
            level = e.level ? 1 : 0;
    return level;
}

} // namespace

void TstOnAir::startNeverKeys_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("callsAtOpen");
    // Opening puts DTR at its enable level and RTS at its disable level, except for the keying
    // line, which rests at key up from the first call.
    QTest::newRow("RTS stored") << "RTS" << QByteArray() << "D1 R1";
    QTest::newRow("DTR stored") << "DTR" << QByteArray() << "D1 R0";
    QTest::newRow("nothing stored") << "" << QByteArray() << "D1 R0";
    QTest::newRow("RTS stored, RTS driven by hardware flow control")
        << "RTS" << QByteArray("[ComPort1]\r\nFlowControl=Hardware\r\n") << "D1";
}

void TstOnAir::startNeverKeys() {
    QFETCH(QString, keyingLine);
    QFETCH(QByteArray, ini);
    QFETCH(QString, callsAtOpen);
    OperatorFixture f;
    if (!keyingLine.isEmpty())
        f.storeKeyingLine(keyingLine);
    if (!ini.isEmpty()) {
        QFile file(f.path(QStringLiteral("dadUzada.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    auto w = f.makeWindow();
    QCOMPARE(f.port->events.first().call, Call::Open);
    QCOMPARE(f.port->lineCalls(), callsAtOpen);
}

void TstOnAir::keyDownOnlyInsideCharacters() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    auto w = f.makeWindow();
    f.port->clear();
    QTest::keyClicks(w->memo1, QStringLiteral("e"));
    QTest::keyClick(w->memo1, Qt::Key_Backspace); // deleting the text keys a space
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R0 R1 R1 R1 R1") + QLatin1Char(' ') +
                                      expectedCalls(QStringLiteral(" "), 'R'));
}

void TstOnAir::endLeavesKeyUp_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("byExit");
    QTest::newRow("close button, RTS") << "RTS" << false << false;
    QTest::newRow("close button during an RTS hold") << "RTS" << true << false;
    QTest::newRow("close button during a DTR hold") << "DTR" << true << false;
    QTest::newRow("Exit during an RTS hold") << "RTS" << true << true;
    QTest::newRow("Exit during a DTR hold") << "DTR" << true << true;
}

void TstOnAir::endLeavesKeyUp() {
    QFETCH(QString, keyingLine);
    QFETCH(bool, hold);
    QFETCH(bool, byExit);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    auto w = f.makeWindow();
    if (hold) {
        w->Button31->Click();
        QCOMPARE(w->Button31->text(), QStringLiteral("TUNING"));
    }
    const Call line = keyingLine == QLatin1String("DTR") ? Call::DTR : Call::RTS;
    QCOMPARE(lastLevel(*f.port, line), hold ? 0 : 1);
    if (byExit)
        w->Exit1Click();
    else
        QVERIFY(w->close());
    // The port stays open until the window is destroyed; the line has been released by then.
    QCOMPARE(lastLevel(*f.port, line), 1);
    QCOMPARE(w->Tuning, false);
}

QTEST_MAIN(TstOnAir)
#include "tst_on_air.moc"
