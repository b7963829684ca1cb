// The sidetone and transmit off in the operator window: a recording sound output beside the
// recording serial port shows which tones every way of keying sounds, and what reaches the line;
// the Sidetone dialog's test tone sounds at the dialog's pitch and volume, keys nothing on either
// line, and says what it did (or that the sound output failed) in words.

#include "box_closer.h"
#include "file_bytes.h"
#include "keyer/converge.h"
#include "operator/sidetone_dialog.h"
#include "operator_fixture.h"
#include "platform/widgets/accessibility.h"
#include "recording_tone.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QUdpSocket>
#include <QtTest>

using Call = platform::RecordingBackend::Call;

class TstSidetoneWindow : public QObject {
    Q_OBJECT
private slots:
    void sounds_data();
    void sounds();
    void startWithTransmitOffKeysNothing();
    void transmitOffSwitch();
    void transmitOffEndsAHoldFirst();
    void missingDeviceToldOnceKeyingGoesOn();
    void settingsFromTheDialogStored();
    void networkSetsPitchAndVolumeNeverSwitchesOn();
    void networkAbortEndsTheTone();
    void testToneInTheDialog_data();
    void testToneInTheDialog();
};

namespace {

// An operator window with a recording sound output; keying is fast. RTS keys.
struct ToneFixture {
    // Declared before `w` and so destroyed after it: the window is built from this fixture's seams
    // and must not outlive them.
    OperatorFixture f;
    // Shared with the RecordingTone that is moved into the window, so the log can be prepared
    // before a window exists and read after it is gone.
    std::shared_ptr<RecordingTone::Log> tone = std::make_shared<RecordingTone::Log>();
    std::unique_ptr<TcwFm> w;

    void start(const QByteArray& ini = QByteArray(), const QString& keyingLine = "RTS") {
        f.storeKeyingLine(keyingLine);
        if (!ini.isEmpty())
            writeAll(f.path(QStringLiteral("dadUzada.ini")), ini);
        OperatorServices s = f.seams();
        s.tone = std::make_unique<RecordingTone>(tone);
        w = std::make_unique<TcwFm>(std::move(s));
        OperatorFixture::makeFast(*w);
    }
    void show() {
        f.showActive(*w);
        tone->calls.clear();
    }
    QString tones() const { return tone->tones().join(QLatin1Char(' ')); }
    // Whether any line call put a line at key down (key down is the line cleared here).
    bool lineKeyedDown() const {
        for (const auto& e : f.port->events)
            if ((e.call == Call::DTR || e.call == Call::RTS) && !e.level)
                return true;
        return false;
    }
};

// "on off" once for every key-down of `text`.
QString tonesOf(const QString& text) {
    QStringList out;
    for (char c : text.toLatin1()) {
        // Every character is taken to begin at key up, so leading zeros add no "off". A string
        // ending in '1' would get no closing "off" here.
        char last = '0';
        for (char symbol : keyer::elementString(static_cast<unsigned char>(c))) {
            const char now = symbol == '1' ? '1' : '0';
            if (now != last)
                out << (now == '1' ? QStringLiteral("on") : QStringLiteral("off"));
            last = now;
        }
    }
    return out.join(QLatin1Char(' '));
}

// The menu item "Configure" > "Sidetone".
QAction* sidetoneItem(QWidget& w) {
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text().remove(QLatin1Char('&')) == QLatin1String("Sidetone"))
            return a;
    return nullptr;
}

} // namespace

// Eight actions in two modes, plus two rows with the sidetone switched off, make 18 rows. Within
// the loop the expected tones don't depend on `off`; the line column does.
void TstSidetoneWindow::sounds_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("transmitOff");
    QTest::addColumn<QString>("tones");
    QTest::addColumn<bool>("lineKeys"); // whether the line goes to key down
    for (const bool off : {false, true}) {
        const char* mode = off ? "transmit off" : "transmitting";
        // Returns a pointer because a plain `auto` return would drop the reference and try to copy
        // a QTestData, which can't be copied. The mode in the name keeps the row tags distinct.
        const auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                QString::fromLatin1(name), QString::fromLatin1(mode))));
        };
        *row("typed E") << "type E" << off << tonesOf("E") << !off;
        *row("typed PARIS") << "type PARIS" << off << tonesOf("PARIS") << !off;
        *row("message 1") << "message TEST" << off << tonesOf("TEST") << !off;
        *row("type-ahead") << "typeahead CQ" << off << tonesOf(" CQ ") << !off;
        *row("TUNE held and released") << "tune" << off << "on off" << !off;
        *row("TUNE held, window closed") << "tune close" << off << "on off" << !off;
        *row("network tune held and released") << "hold" << off << "on off" << !off;
        *row("calibration test run")
            << "calibrate" << off << tonesOf(QString::fromLatin1(keyer::kCalibrationText)) << !off;
    }
    QTest::newRow("sidetone switched off: typed E is keyed, silent")
        << "silent type E" << false << "" << true;
    QTest::newRow("sidetone switched off, transmit off: nothing at all")
        << "silent type E" << true << "" << false;
}

void TstSidetoneWindow::sounds() {
    QFETCH(QString, action);
    QFETCH(bool, transmitOff);
    QFETCH(QString, tones);
    QFETCH(bool, lineKeys);
    ToneFixture t;
    t.start(transmitOff ? QByteArray("[Sidetone]\r\nTransmitOff=1\r\n") : QByteArray());
    t.show();
    TcwFm& w = *t.w;
    const QStringList words = action.split(QLatin1Char(' '));
    const QString arg = words.value(1);
    if (words.front() == QLatin1String("silent")) {
        parts(w).setSidetoneSettings(600, 50, false);
        QTest::keyClicks(parts(w).memo1(), words.value(2).toLower());
    } else if (words.front() == QLatin1String("type")) {
        QTest::keyClicks(parts(w).memo1(), arg.toLower());
    } else if (words.front() == QLatin1String("message")) {
        parts(w).Edit2()->setText(arg);
        parts(w).Button11()->Click();
    } else if (words.front() == QLatin1String("typeahead")) {
        parts(w).Memo3()->setText(arg);
        parts(w).Button15Click();
    } else if (words.front() == QLatin1String("tune")) {
        parts(w).Button31()->Click();
        QVERIFY(parts(w).ComPort1()->keyIsDown());
        if (words.value(1) == QLatin1String("close"))
            w.close();
        else
            parts(w).Button31()->Click();
    } else if (words.front() == QLatin1String("hold")) {
        platform::KeyingLines& lines = parts(w).ComPort1()->lines();
        const platform::LineOwner host = lines.addOwner(QStringLiteral("logger"));
        lines.holdKey(host, keyer::KeyLine::RTS);
        lines.releaseTune(host);
    } else if (words.front() == QLatin1String("calibrate")) {
        t.f.clockTexts = {QStringLiteral("10:00:00"), QStringLiteral("10:00:10")};
        parts(w).Button18Click(); // one test run of the calibration text
    }
    QCOMPARE(t.tones(), tones);
    QVERIFY(!parts(w).sidetone()->sounding());
    QCOMPARE(t.lineKeyedDown(), lineKeys);
}

void TstSidetoneWindow::startWithTransmitOffKeysNothing() {
    ToneFixture t;
    t.start("[Sidetone]\r\nTransmitOff=1\r\n");
    t.f.clockTexts = {QStringLiteral("10:00:00")};
    t.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
    // The start-up calibration has run and timed itself, sounding but keying nothing.
    QVERIFY(t.f.port->events.size() > 100);
    QVERIFY(!t.lineKeyedDown());
    QCOMPARE(t.f.port->lastLevel(Call::RTS), 1);
    QCOMPARE(t.f.port->lastLevel(Call::DTR), 1);
    QVERIFY(t.tone->tones().count(QStringLiteral("on")) > 20);
    QVERIFY(parts(t.w).StatusBar1()->panelText(2) != QStringLiteral("Not Calibrated"));
    QVERIFY(t.w->windowTitle().contains(QStringLiteral("TRANSMIT OFF")));
    QVERIFY(
        parts(t.w).memo1()->accessibleDescription().startsWith(QStringLiteral("Transmit off:")));
}

void TstSidetoneWindow::transmitOffSwitch() {
    ToneFixture t;
    t.start();
    t.show();
    TcwFm& w = *t.w;
    QCOMPARE(w.windowTitle(), QStringLiteral("vuzAZ"));
    QCOMPARE(parts(w).TransmitOff1()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(parts(w).TransmitOffButton()->accessibleName(), QStringLiteral("Transmit off: off"));
    // Ctrl+T: on, shown in the caption, the menu and the toolbar, stored at once.
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(parts(w).transmitOff());
    QVERIFY(w.windowTitle().contains(QStringLiteral("TRANSMIT OFF")));
    QVERIFY(parts(w).TransmitOff1()->isChecked());
    QVERIFY(parts(w).TransmitOffButton()->isChecked());
    QCOMPARE(parts(w).TransmitOffButton()->accessibleName(),
             QStringLiteral("Transmit off: on, keys nothing"));
    // The keyboard line tells a screen reader what a letter typed there does now.
    QVERIFY(parts(w).memo1()->accessibleDescription().startsWith(QStringLiteral("Transmit off:")));
    QVERIFY(readAll(t.f.path(QStringLiteral("dadUzada.ini"))).contains("TransmitOff=1"));
    t.f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("t"));
    QVERIFY(!t.lineKeyedDown());
    // The toolbar button: off again, keys again.
    parts(w).TransmitOffButton()->click();
    QVERIFY(!parts(w).transmitOff());
    QCOMPARE(w.windowTitle(), QStringLiteral("vuzAZ"));
    QVERIFY(!parts(w).TransmitOff1()->isChecked());
    QCOMPARE(parts(w).memo1()->accessibleDescription(),
             QStringLiteral("Each letter typed here is keyed at once."));
    QVERIFY(readAll(t.f.path(QStringLiteral("dadUzada.ini"))).contains("TransmitOff=0"));
    t.f.port->clear();
    QTest::keyClicks(parts(w).memo1(), QStringLiteral("t"));
    QCOMPARE(t.f.port->lineCalls(), expectedCalls(QStringLiteral("T"), 'R'));
}

void TstSidetoneWindow::transmitOffEndsAHoldFirst() {
    for (const bool toOff : {true, false}) {
        ToneFixture t;
        t.start(toOff ? QByteArray() : QByteArray("[Sidetone]\r\nTransmitOff=1\r\n"));
        t.show();
        TcwFm& w = *t.w;
        parts(w).Button31()->Click();
        QVERIFY(parts(w).Tuning());
        parts(w).setTransmitOff(toOff);
        // The hold has ended, and the line rests at key up.
        QVERIFY(!parts(w).Tuning());
        QCOMPARE(parts(w).Button31()->text(), QStringLiteral("TUNE"));
        QCOMPARE(t.f.port->lastLevel(Call::RTS), 1);
        QVERIFY(!parts(w).ComPort1()->keyIsDown());
        QCOMPARE(t.tones(), QStringLiteral("on off"));
    }
}

void TstSidetoneWindow::missingDeviceToldOnceKeyingGoesOn() {
    ToneFixture t;
    t.tone->openFails = true;
    t.start();
    t.show();
    QCOMPARE(parts(t.w).StatusBar1()->panelText(0), QStringLiteral("No sidetone"));
    QCOMPARE(parts(t.w).StatusBar1()->panelToolTip(0),
             QStringLiteral("Sidetone silent: no sound device."));
    QTest::keyClicks(parts(t.w).memo1(), QStringLiteral("te"));
    QCOMPARE(t.f.port->lineCalls(), expectedCalls(QStringLiteral("TE"), 'R'));
    QCOMPARE(t.tone->tones(), QStringList());
    // No box: nobody has to answer anything for the keyer to go on.
    QVERIFY(t.f.dialogs.shown.isEmpty());
}

void TstSidetoneWindow::settingsFromTheDialogStored() {
    ToneFixture t;
    t.start("; rig\r\n");
    t.show();
    parts(t.w).setSidetoneSettings(750, 30, true);
    QVERIFY(t.tone->calls.contains(QStringLiteral("pitch 750")));
    QVERIFY(t.tone->calls.contains(QStringLiteral("volume 30")));
    QCOMPARE(readAll(t.f.path(QStringLiteral("dadUzada.ini"))),
             QByteArray("; rig\r\n\r\n[Sidetone]\r\nPitch=750\r\nVolume=30\r\n"));
    // Read at the next start.
    t.w->close();
    t.w.reset();
    t.tone->calls.clear();
    t.start();
    QVERIFY(t.tone->calls.contains(QStringLiteral("pitch 750")));
    QCOMPARE(parts(t.w).sidetoneSettings().volume, 30);
}

void TstSidetoneWindow::networkSetsPitchAndVolumeNeverSwitchesOn() {
    for (const bool operatorOn : {true, false}) {
        ToneFixture t;
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = probe.localPort();
        probe.close();
        t.start("[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) +
                "\r\n[Sidetone]\r\nEnabled=" + (operatorOn ? "1" : "0") + "\r\n");
        t.show();
        QTRY_VERIFY(parts(t.w).networkKeyer()->isListening());
        QUdpSocket client;
        const auto send = [&](const QByteArray& d) {
            client.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port);
        };
        // As tlf starts: reset, pitch, volume; then a text.
        send("\x1b"
             "0");
        send("\x1b"
             "3700");
        send("\x1b"
             "g70");
        send("E");
        QTRY_VERIFY(t.f.port->lineCalls().contains(QStringLiteral("R0")));
        QVERIFY(t.tone->calls.contains(QStringLiteral("pitch 700")));
        QVERIFY(t.tone->calls.contains(QStringLiteral("volume 70")));
        QCOMPARE(t.tones(), operatorOn ? QStringLiteral("on off") : QString());
        // Pitch 0 silences; the text is keyed all the same.
        t.tone->calls.clear();
        t.f.port->clear();
        send("\x1b"
             "30");
        send("T");
        QTRY_VERIFY(t.f.port->lineCalls().contains(QStringLiteral("R0")));
        QCOMPARE(t.tones(), QString());
        QCOMPARE(parts(t.w).sidetoneSettings().pitch, 600); // the operator's stays stored
    }
}

void TstSidetoneWindow::networkAbortEndsTheTone() {
    ToneFixture t;
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    probe.close();
    t.start("[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) + "\r\n");
    t.show();
    QTRY_VERIFY(parts(t.w).networkKeyer()->isListening());
    QUdpSocket client;
    // The abort arrives while the first element of the O is down.
    int calls = 0;
    t.f.port->afterCall = [&](const platform::RecordingBackend::Event&) {
        if (++calls == 1)
            client.writeDatagram("\x1b"
                                 "4",
                                 QHostAddress(QHostAddress::LocalHost), port);
    };
    client.writeDatagram("OOO", QHostAddress(QHostAddress::LocalHost), port);
    QTRY_VERIFY(calls > 0);
    QTRY_COMPARE(parts(t.w).networkKeyer()->queuedBytes(), std::size_t(0));
    t.f.port->afterCall = nullptr;
    QCOMPARE(t.tones(), QStringLiteral("on off"));
    QVERIFY(!parts(t.w).sidetone()->sounding());
}

void TstSidetoneWindow::testToneInTheDialog_data() {
    QTest::addColumn<bool>("sidetoneOn"); // the sidetone switched on in the settings
    QTest::addColumn<QString>("fault");   // "open": no sound device; "on": it refuses the tone
    QTest::addColumn<bool>("closeEarly"); // the dialog closed while the tone sounds
    QTest::addColumn<QString>("said");
    const QString played = QStringLiteral("Test tone played: 730 Hz, volume 40 %. Heard nothing? "
                                          "Check the computer's sound output and its volume.");
    QTest::newRow("sidetone on") << true << "" << false << played;
    QTest::newRow("sidetone switched off: the test tone still sounds")
        << false << "" << false << played;
    QTest::newRow("dialog closed while it sounds: the tone ends") << true << "" << true << "";
    QTest::newRow("no sound device")
        << false << "open" << false
        << "No test tone: the sound output failed (no sound device). The sidetone is silent.";
    QTest::newRow("the device refuses the tone")
        << true << "on" << false
        << "No test tone: the sound output failed (the sound device refused the tone). The "
           "sidetone is silent.";
}

void TstSidetoneWindow::testToneInTheDialog() {
    QFETCH(bool, sidetoneOn);
    QFETCH(QString, fault);
    QFETCH(bool, closeEarly);
    QFETCH(QString, said);
    ToneFixture t;
    t.start(sidetoneOn ? QByteArray() : QByteArray("[Sidetone]\r\nEnabled=0\r\n"));
    t.show();
    t.tone->openFails = fault == QLatin1String("open");
    t.tone->onFails = fault == QLatin1String("on");
    TcwFm& w = *t.w;
    QStringList heard;
    platform::watchSaid([&](const QString& text) { heard << text; });
    const std::size_t lineEvents = t.f.port->events.size();
    QString shown;
    QStringList callsWhileSounding;
    QString accessibleName;
    whenBoxOpens(&w, [&](QWidget* box) {
        auto* dialog = dynamic_cast<SidetoneDialog*>(box);
        QVERIFY(dialog);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(dialog->testButton());
        QVERIFY(button);
        accessibleName = button->text(QAccessible::Name);
        // The dialog's own choices, not yet taken with OK.
        dialog->pitchChoice()->setValue(730);
        dialog->volumeChoice()->setValue(40);
        dialog->testButton()->click();
        callsWhileSounding = t.tone->calls;
        if (closeEarly) {
            dialog->reject();
            return;
        }
        if (fault.isEmpty())
            QTRY_VERIFY(t.tone->tones().endsWith(QStringLiteral("off")));
        shown = dialog->testResult()->text();
        dialog->reject();
    });
    sidetoneItem(w)->trigger();
    platform::watchSaid(nullptr);
    QCOMPARE(accessibleName, QStringLiteral("Test tone"));
    if (fault == QLatin1String("open")) {
        QCOMPARE(t.tone->tones(), QStringList());
    } else {
        // Sounded at the dialog's pitch and volume, then ended, and the sidetone's own back.
        QVERIFY2(callsWhileSounding.contains(QStringLiteral("pitch 730")),
                 qPrintable(callsWhileSounding.join(QLatin1Char(','))));
        QVERIFY(callsWhileSounding.contains(QStringLiteral("volume 40")));
        QCOMPARE(t.tone->tones(), (QStringList{"on", "off"}));
        QVERIFY(t.tone->calls.contains(QStringLiteral("pitch 600")));
        QCOMPARE(t.tone->calls.lastIndexOf(QStringLiteral("pitch 600")) >
                     t.tone->calls.lastIndexOf(QStringLiteral("pitch 730")),
                 true);
    }
    // A refusal is the sidetone's too: the status bar tells it, as for a tone of the key.
    if (fault == QLatin1String("on"))
        QCOMPARE(parts(w).StatusBar1()->panelText(0), QStringLiteral("No sidetone"));
    // Said in words, once it is over (nothing over the tone), and shown in the dialog.
    QCOMPARE(heard, said.isEmpty() ? QStringList() : QStringList{said});
    if (!closeEarly)
        QCOMPARE(shown, said);
    // Nothing keyed, no PTT: no line call at all; the settings as they were (Cancel).
    QCOMPARE(t.f.port->events.size(), lineEvents);
    QVERIFY(!t.lineKeyedDown());
    QCOMPARE(parts(w).sidetoneSettings().pitch, 600);
    QCOMPARE(parts(w).sidetoneSettings().enabled, sidetoneOn);
}

QTEST_MAIN(TstSidetoneWindow)
#include "tst_sidetone.moc"
