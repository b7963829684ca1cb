#include "platform/process/time_source.h"
#include "platform/serial/com_port.h"
#include "platform/serial/serial_port_backend.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/status_bar.h"
#include "recording_backend.h"
#include "recording_dialog_presenter.h"

#include "keyer/clock_text.h"

#include "box_closer.h"
#include "pseudo_terminal.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

using namespace platform;
using Call = RecordingBackend::Call;

class TstPlatform : public QObject {
    Q_OBJECT
private slots:
    void init() { setErrorPresenter(&m_dialogs), m_dialogs.shown.clear(); }

    void memoChangeRule();
    void memoUserEditsUpperCased();
    void editChangeRule();
    void userEditOfSameTextRunsHandler();
    void editKeepsLongTexts();
    void plainTextEverywhere();
    void spinValue_data();
    void spinValue();
    void spinArrowsStepAndClamp();
    void spinWithoutLimits();
    void spinAcceptsOnlyAsciiDigits_data();
    void spinAcceptsOnlyAsciiDigits();
    void spinClampsOnlyWhenFocusMovesToAControl_data();
    void spinClampsOnlyWhenFocusMovesToAControl();
    void buttonClickByCodePropagatesErrors();
    void userClickShowsErrorBox();
    void captionShownAsItIs();

    void portOpensWithBothLinesAtRest();
    void closedPortIgnoresLines();
    void controlModesMoveNoLine();
    void hardwareFlowStoredLeavesRtsToTheKeyer();
    void devicePaths_data();
    void devicePaths();
    void realPortLines();
    void realPortKeysRtsWithHardwareFlowStored();
    void realPortHeldLineReleasedByAPortChange();
    void hangUpOnCloseClearedOnAPseudoTerminal();
    void hangUpOnCloseKeptWithKeyDownAsserted();
    void localTimeTextReadsBack();

private:
    RecordingDialogPresenter m_dialogs;
};

void TstPlatform::memoChangeRule() {
    Memo memo;
    int runs = 0;
    QString seen;
    memo.onChange = [&] {
        ++runs;
        seen = memo.text();
    };
    memo.setText(QStringLiteral("AB"));
    QCOMPARE(runs, 1);
    QCOMPARE(seen, QStringLiteral("AB")); // ran synchronously, with the new text
    memo.setText(QStringLiteral("AB"));   // unchanged: no change
    QCOMPARE(runs, 1);
    memo.setText(QStringLiteral("ABC")); // append
    QCOMPARE(runs, 2);
    QCOMPARE(memo.toPlainText(), QStringLiteral("ABC"));
    memo.clear();
    QCOMPARE(runs, 2);
    QCOMPARE(memo.text(), QString());
    memo.setText(QStringLiteral("X")); // after a clear the same text is a change again
    QCOMPARE(runs, 3);
}

void TstPlatform::memoUserEditsUpperCased() {
    Memo memo;
    memo.setUpperCase(true);
    int runs = 0;
    memo.onChange = [&] { ++runs; };
    QTest::keyClicks(&memo, QStringLiteral("cq="));
    QCOMPARE(memo.text(), QStringLiteral("CQ="));
    QCOMPARE(runs, 3);
    QApplication::clipboard()->setText(QStringLiteral("de"));
    memo.paste();
    QCOMPARE(memo.text(), QStringLiteral("CQ=DE"));
    QCOMPARE(runs, 4);
}

void TstPlatform::editChangeRule() {
    Edit edit;
    edit.setUpperCase(true);
    int runs = 0;
    edit.onChange = [&] { ++runs; };
    edit.setText(QStringLiteral("C"));
    edit.setText(QStringLiteral("C"));
    QCOMPARE(runs, 1);
    edit.setText(QString());
    QCOMPARE(runs, 2);
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    QCOMPARE(edit.text(), QStringLiteral("AB"));
    QCOMPARE(runs, 4);
}

void TstPlatform::userEditOfSameTextRunsHandler() {
    // Typing "q" over a selected "Q" (shown in capitals) or pasting the text that is selected
    // leaves the text as it was, but is an edit: the handler runs, so the letter is keyed again.
    Memo memo;
    memo.setUpperCase(true);
    Edit edit;
    edit.setUpperCase(true);
    int memoRuns = 0;
    int editRuns = 0;
    memo.onChange = [&] { ++memoRuns; };
    edit.onChange = [&] { ++editRuns; };
    memo.setText(QStringLiteral("Q"));
    edit.setText(QStringLiteral("Q"));
    memoRuns = editRuns = 0;

    memo.selectAll();
    QTest::keyClick(&memo, Qt::Key_Q);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Q);
    QCOMPARE(memo.text(), QStringLiteral("Q"));
    QCOMPARE(edit.text(), QStringLiteral("Q"));
    QCOMPARE(memoRuns, 1);
    QCOMPARE(editRuns, 1);

    QApplication::clipboard()->setText(QStringLiteral("Q"));
    memo.selectAll();
    memo.paste();
    edit.selectAll();
    edit.paste();
    QCOMPARE(memoRuns, 2);
    QCOMPARE(editRuns, 2);

    // Keys that move the caret change nothing and run nothing.
    QTest::keyClick(&memo, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Left);
    QCOMPARE(memoRuns, 2);
    QCOMPARE(editRuns, 2);
}

void TstPlatform::editKeepsLongTexts() {
    Edit edit;
    int runs = 0;
    edit.onChange = [&] { ++runs; };
    const QString a(40000, QLatin1Char('A'));
    edit.setText(a);
    QCOMPARE(edit.text().size(), 40000);
    // Differs only after the 32,767th character: still a change.
    edit.setText(a.left(39999) + QLatin1Char('B'));
    QCOMPARE(runs, 2);
    QCOMPARE(edit.text().right(1), QStringLiteral("B"));
}

void TstPlatform::plainTextEverywhere() {
    const QString html = QStringLiteral("<b>RTS</b>");
    StatusBar bar({110, 100, 130, 100});
    bar.setPanelText(3, html);
    const QList<QLabel*> panels = bar.findChildren<QLabel*>();
    QCOMPARE(panels.size(), 4);
    for (QLabel* panel : panels)
        QCOMPARE(panel->textFormat(), Qt::PlainText);
    Label label(html);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.text(), html);

    // The real message box: look at it while it is open, then close it.
    QtDialogPresenter dialogs;
    QList<Qt::TextFormat> formats;
    QStringList texts;
    QWidget context;
    const auto look = [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        formats << box->textFormat();
        texts << box->text();
    };
    whenBoxOpens(&context, look);
    dialogs.message(QStringLiteral("t"), html);
    whenBoxOpens(&context, look);
    dialogs.plainMessage(html);
    whenBoxOpens(&context, look);
    dialogs.error(html);
    QCOMPARE(texts, QStringList(3, html));
    QCOMPARE(formats, QList<Qt::TextFormat>(3, Qt::PlainText));
}

void TstPlatform::spinValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("number") << "25" << 25;
    QTest::newRow("out of range is read as typed") << "500" << 500;
    QTest::newRow("empty gives the minimum") << "" << 5;
    QTest::newRow("lone sign gives the minimum") << "-" << 5;
    QTest::newRow("decimal separator gives the minimum") << "2.5" << 5;
    QTest::newRow("beyond 32 bits gives the minimum") << "99999999999" << 5;
    QTest::newRow("negative") << "-3" << -3;
}

void TstPlatform::spinValue() {
    QFETCH(QString, text);
    QFETCH(int, value);
    SpinEdit spin;
    spin.setRange(5, 70);
    spin.setText(text);
    QCOMPARE(spin.value(), value);
}

void TstPlatform::spinArrowsStepAndClamp() {
    SpinEdit spin;
    spin.setRange(10000, 90000000);
    spin.setIncrement(10000);
    int runs = 0;
    spin.onChange = [&] { ++runs; };
    spin.setValue(1700000);
    spin.step(1);
    QCOMPARE(spin.value(), 1710000);
    spin.setValue(89995000);
    spin.step(1);
    QCOMPARE(spin.value(), 90000000);
    spin.setValue(5); // writing a value clamps it
    QCOMPARE(spin.text(), QStringLiteral("10000"));
    QCOMPARE(runs, 5);
    QTest::keyClick(spin.editor(), Qt::Key_Up);
    QCOMPARE(spin.value(), 20000);
    QTest::keyClicks(spin.editor(), QStringLiteral("a+b"));
    QCOMPARE(spin.text(), QStringLiteral("20000+"));
}

void TstPlatform::spinWithoutLimits() {
    SpinEdit spin; // minimum = maximum = 0: no limit
    spin.setValue(-5);
    QCOMPARE(spin.value(), -5);
    spin.setText(QStringLiteral("ABC"));
    QCOMPARE(spin.value(), 0);
    spin.setValue(123456789);
    QCOMPARE(spin.value(), 123456789);
}

void TstPlatform::spinAcceptsOnlyAsciiDigits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII digits") << "25"
                                  << "25";
    QTest::newRow("sign") << "-3"
                          << "-3";
    QTest::newRow("Arabic-Indic digits refused") << QStringLiteral("\u0662\u0665") << "";
    QTest::newRow("full-width digits refused") << QStringLiteral("\uff12\uff15") << "";
    QTest::newRow("letters refused") << "x"
                                     << "";
}

void TstPlatform::spinAcceptsOnlyAsciiDigits() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    SpinEdit spin;
    spin.setRange(5, 70);
    spin.setText(QString());
    for (QChar c : typed) { // key events with any character, as a keyboard layout sends them
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(spin.editor(), &press);
    }
    QCOMPARE(spin.text(), shown);
}

void TstPlatform::spinClampsOnlyWhenFocusMovesToAControl_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("after");
    QTest::newRow("above, Tab to another control") << "500" << int(Qt::TabFocusReason) << "70";
    QTest::newRow("above, click on another control") << "500" << int(Qt::MouseFocusReason) << "70";
    QTest::newRow("above, a menu opens") << "500" << int(Qt::PopupFocusReason) << "500";
    QTest::newRow("above, another window becomes active")
        << "500" << int(Qt::ActiveWindowFocusReason) << "500";
    QTest::newRow("below, Tab to another control") << "3" << int(Qt::TabFocusReason) << "5";
    QTest::newRow("below, click on another control") << "3" << int(Qt::MouseFocusReason) << "5";
    QTest::newRow("below, a menu opens") << "3" << int(Qt::PopupFocusReason) << "3";
    QTest::newRow("below, another window becomes active")
        << "3" << int(Qt::ActiveWindowFocusReason) << "3";
    QTest::newRow("in range") << "42" << int(Qt::MouseFocusReason) << "42";
}

// Typed into the box as an operator does; leaving it for another control clamps the value into
// the range, which is one more change of the text.
void TstPlatform::spinClampsOnlyWhenFocusMovesToAControl() {
    QFETCH(QString, typed);
    QFETCH(int, reason);
    QFETCH(QString, after);
    SpinEdit spin;
    spin.setRange(5, 70);
    spin.setText(QStringLiteral("20"));
    QStringList seen;
    spin.onChange = [&] { seen << spin.text(); };
    spin.editor()->selectAll();
    QTest::keyClicks(spin.editor(), typed);
    QCOMPARE(spin.text(), typed);
    seen.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QApplication::sendEvent(spin.editor(), &out);
    QCOMPARE(spin.text(), after);
    QCOMPARE(seen, after == typed ? QStringList() : QStringList{after});
}

void TstPlatform::buttonClickByCodePropagatesErrors() {
    Button hidden(QStringLiteral("Set Up"));
    hidden.onClick = [] { throw std::runtime_error("boom"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, hidden.Click());
    QVERIFY(m_dialogs.shown.isEmpty());
}

void TstPlatform::captionShownAsItIs() {
    // A caption from a file with an "&" shows the "&" and makes no Alt shortcut.
    QWidget window;
    auto* button = new Button(QString(), &window);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    button->setText(QStringLiteral("R&R F1"));
    QCOMPARE(button->text(), QStringLiteral("R&R F1"));
    QCOMPARE(button->QPushButton::text(), QStringLiteral("R&&R F1"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(clicks, 0);
}

void TstPlatform::userClickShowsErrorBox() {
    // An error ends the handler that raised it and the handlers that called it; the box shows
    // it and the program goes on.
    Button inner(QStringLiteral("Inner"));
    inner.onClick = [] { throw std::runtime_error("''x'' is not a valid integer value"); };
    Button outer(QStringLiteral("Go"));
    int started = 0;
    int finished = 0;
    outer.onClick = [&] {
        ++started;
        inner.Click();
        ++finished;
    };
    QTest::mouseClick(&outer, Qt::LeftButton);
    QTest::mouseClick(&outer, Qt::LeftButton);
    QCOMPARE(started, 2);
    QCOMPARE(finished, 0);
    QCOMPARE(m_dialogs.texts(RecordingDialogPresenter::Kind::Error),
             QStringList(2, QStringLiteral("''x'' is not a valid integer value.")));
    QCOMPARE(errorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
}

void TstPlatform::portOpensWithBothLinesAtRest() {
    auto log = std::make_shared<RecordingBackend::Log>();
    TComPort port(std::make_unique<RecordingBackend>(log));
    port.setKeyingLine(keyer::KeyLine::DTR);
    QVERIFY(port.Open());
    QCOMPARE(log->events.first().call, Call::Open);
    QCOMPARE(log->events.first().port, QStringLiteral("COM1"));
    // Design values: DTR enabled, RTS disabled. Neither mode moves a line: both rest at key up
    // (set), RTS too, which would otherwise sit at the key-down level of the other half of a
    // two-line interface. The guard would put both there.
    QCOMPARE(log->lineCalls(), QStringLiteral("D1 R1"));
    QCOMPARE(log->linesAtEnd, QStringLiteral("DR"));
}

void TstPlatform::closedPortIgnoresLines() {
    auto log = std::make_shared<RecordingBackend::Log>();
    log->failOpen = true;
    TComPort port(std::make_unique<RecordingBackend>(log));
    QVERIFY(!port.Open());
    QVERIFY(!port.Connected());
    port.setKey(keyer::KeyLine::DTR, true);
    port.lines().holdKey(KeyingLines::kOperator, keyer::KeyLine::RTS);
    QCOMPARE(log->lineCalls(), QString());
    QVERIFY(port.lines().holds(KeyingLines::kOperator)); // only kept
}

// The stored control modes are the operator's settings for the file; the lines belong to the
// keyer, so no mode moves them.
void TstPlatform::controlModesMoveNoLine() {
    auto log = std::make_shared<RecordingBackend::Log>();
    TComPort port(std::make_unique<RecordingBackend>(log));
    port.settings().controlRTS = settings::RtsControl::Enable;
    port.setKeyingLine(keyer::KeyLine::RTS);
    QVERIFY(port.Open());
    QCOMPARE(log->lineCalls(), QStringLiteral("D1 R1"));
    port.setKeyDownLevel(settings::KeyDownLevel::Asserted);
    QCOMPARE(log->lineCalls(), QStringLiteral("D1 R1 D0 R0"));
    QCOMPARE(port.settings().controlRTS, settings::RtsControl::Enable);
}

// With hardware flow control stored (RTS in handshake mode), the keyer keys RTS all the same:
// the recording port, like the real one, is never put into hardware flow control.
void TstPlatform::hardwareFlowStoredLeavesRtsToTheKeyer() {
    auto log = std::make_shared<RecordingBackend::Log>();
    TComPort port(std::make_unique<RecordingBackend>(log));
    settings::applyFlowControl(settings::FlowControl::Hardware, port.settings());
    port.setKeyingLine(keyer::KeyLine::RTS);
    QVERIFY(port.Open());
    QCOMPARE(log->lineCalls(), QStringLiteral("D1 R1"));
    log->clear();
    keyer::keyElements("1000x", keyer::KeyLine::RTS, port, [] {});
    QCOMPARE(log->lineCalls(), QStringLiteral("R0 R1 R1 R1 R1"));
    QCOMPARE(settings::flowControl(port.settings()), settings::FlowControl::Hardware);
}

void TstPlatform::devicePaths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM12") << "COM12"
                           << "/dev/ttyS11";
    QTest::newRow("device name") << "ttyUSB0"
                                 << "/dev/ttyUSB0";
    QTest::newRow("path") << "/dev/serial/by-id/x"
                          << "/dev/serial/by-id/x";
    QTest::newRow("COM0 is a device name") << "COM0"
                                           << "/dev/COM0";
}

void TstPlatform::devicePaths() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(devicePathForPort(name), path);
}

// Reads the DTR and RTS levels of the real first UART through a descriptor of its own. The
// descriptor is opened before the port under test: every open of a tty raises both lines, so
// opening it afterwards would change what it reads.
class LineProbe {
public:
    LineProbe() : m_fd(::open("/dev/ttyS0", O_RDONLY | O_NOCTTY | O_NONBLOCK)) {}
    ~LineProbe() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int bits() const {
        int b = 0;
        return (m_fd >= 0 && ::ioctl(m_fd, TIOCMGET, &b) == 0) ? b : -1;
    }
    // Whether the device is in hardware (RTS/CTS) flow control.
    bool hardwareFlow() const {
        termios t{};
        return m_fd >= 0 && ::tcgetattr(m_fd, &t) == 0 && (t.c_cflag & CRTSCTS);
    }

private:
    int m_fd;
};

void TstPlatform::realPortLines() {
    LineProbe probe;
    if (probe.bits() < 0)
        QSKIP("no readable serial port /dev/ttyS0 here");
    SerialPortBackend backend;
    settings::SerialSettings s; // "COM1": /dev/ttyS0
    if (!backend.open(s))
        QSKIP("serial port COM1 (/dev/ttyS0) cannot be opened here");
    backend.setDTR(false);
    backend.setRTS(true);
    QCOMPARE(bool(probe.bits() & TIOCM_DTR), false);
    QCOMPARE(bool(probe.bits() & TIOCM_RTS), true);
    backend.setDTR(true);
    backend.setRTS(false);
    QCOMPARE(bool(probe.bits() & TIOCM_DTR), true);
    QCOMPARE(bool(probe.bits() & TIOCM_RTS), false);
    backend.close();
    backend.setDTR(false); // a closed port ignores line calls
    QCOMPARE(bool(probe.bits() & TIOCM_DTR), true);
}

// The same on the real first UART: with hardware flow control stored the device is not put into
// it, and RTS follows the keyer.
void TstPlatform::realPortKeysRtsWithHardwareFlowStored() {
    LineProbe probe;
    if (probe.bits() < 0)
        QSKIP("no readable serial port /dev/ttyS0 here");
    TComPort port(std::make_unique<SerialPortBackend>());
    settings::applyFlowControl(settings::FlowControl::Hardware, port.settings()); // "COM1"
    port.setKeyingLine(keyer::KeyLine::RTS);
    if (!port.Open())
        QSKIP("serial port COM1 (/dev/ttyS0) cannot be opened here");
    QVERIFY(!probe.hardwareFlow());
    QCOMPARE(bool(probe.bits() & TIOCM_RTS), true); // key up
    for (bool down : {true, false, true, false}) {
        port.setKey(keyer::KeyLine::RTS, down);
        QCOMPARE(bool(probe.bits() & TIOCM_RTS), !down);
        QVERIFY(!probe.hardwareFlow());
    }
}

// A line held down for a network tune, on the real first UART: choosing another port (one that
// does not exist) puts it up on the old port before that port is closed.
void TstPlatform::realPortHeldLineReleasedByAPortChange() {
    LineProbe probe;
    if (probe.bits() < 0)
        QSKIP("no readable serial port /dev/ttyS0 here");
    TComPort port(std::make_unique<SerialPortBackend>());
    port.setKeyingLine(keyer::KeyLine::RTS);
    if (!port.Open())
        QSKIP("serial port COM1 (/dev/ttyS0) cannot be opened here");
    const LineOwner host = port.lines().addOwner(QStringLiteral("logger"));
    port.lines().holdKey(host, keyer::KeyLine::RTS);
    QCOMPARE(bool(probe.bits() & TIOCM_RTS), false);
    settings::SerialSettings other = port.settings();
    other.port = QStringLiteral("/dev/no-such-port");
    port.applySettings(other);
    QVERIFY(!port.Connected());
    QCOMPARE(port.lines().heldLine(host), keyer::KeyLine::None);
    QCOMPARE(bool(probe.bits() & TIOCM_RTS), true);
}

// The port's open clears HUPCL that the device had, so that no close drops DTR and RTS; the
// close leaves it cleared.
void TstPlatform::hangUpOnCloseClearedOnAPseudoTerminal() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    const int slave = ::open(QFile::encodeName(pty.slave).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    const auto closeSlave = qScopeGuard([slave] { ::close(slave); });
    termios t{};
    QCOMPARE(::tcgetattr(slave, &t), 0);
    t.c_cflag |= HUPCL;
    QCOMPARE(::tcsetattr(slave, TCSANOW, &t), 0);
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(t.c_cflag & HUPCL);

    SerialPortBackend backend;
    settings::SerialSettings s;
    s.port = pty.slave;
    QVERIFY(backend.open(s));
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(!(t.c_cflag & HUPCL));
    backend.close();
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(!(t.c_cflag & HUPCL));
}

// Where key down is the line asserted, dropping both lines is key up and PTT off: the open keeps
// HUPCL set (through the owner of the lines, as the program opens the port), so that the last
// close of the port puts both at rest even when the guard is gone as well.
void TstPlatform::hangUpOnCloseKeptWithKeyDownAsserted() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    const int slave = ::open(QFile::encodeName(pty.slave).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    const auto closeSlave = qScopeGuard([slave] { ::close(slave); });
    termios t{};
    QCOMPARE(::tcgetattr(slave, &t), 0);
    t.c_cflag |= HUPCL;
    QCOMPARE(::tcsetattr(slave, TCSANOW, &t), 0);

    TComPort port(std::make_unique<SerialPortBackend>());
    port.settings().port = pty.slave;
    port.setKeyingLine(keyer::KeyLine::RTS);
    port.lines().setPttLine(keyer::KeyLine::DTR);
    port.setKeyDownLevel(settings::KeyDownLevel::Asserted);
    QVERIFY(port.Open());
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(t.c_cflag & HUPCL);
    port.lines().holdKey(KeyingLines::kOperator, keyer::KeyLine::RTS);
    QVERIFY(port.lines().pttOn());
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(t.c_cflag & HUPCL);
    port.Close();
    QCOMPARE(::tcgetattr(slave, &t), 0);
    QVERIFY(t.c_cflag & HUPCL);
}

void TstPlatform::localTimeTextReadsBack() {
    const int before = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    const QString text = localLongTimeText();
    const int after = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    if (after < before)
        QSKIP("midnight passed during the test");
    // The calibration reads the first 8 characters of the stamp as h:mm:ss or hh:mm:ss.
    const int seconds = keyer::Time_To_Seconds(keyer::clockStamp(text.toStdString()), false);
    // Compared on a 12-hour dial, so that a 12-hour clock format reads back as well.
    const int halfDay = 12 * 3600;
    QVERIFY2(std::abs(seconds % halfDay - before % halfDay) <= 1 + (after - before),
             qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("UTC")), qPrintable(text));
}

QTEST_MAIN(TstPlatform)
#include "tst_platform.moc"
