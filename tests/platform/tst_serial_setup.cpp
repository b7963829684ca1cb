#include "platform/serial/com_port.h"
#include "platform/widgets/serial_setup_dialog.h"
#include "recording_backend.h"

#include "box_closer.h"
#include "label_reading.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace platform;
using namespace settings;
using Call = RecordingBackend::Call;

// The serial port setup dialog: its port list, its fields and what OK and Cancel do to the port.
class TstSerialSetup : public QObject {
    Q_OBJECT
private slots:
    void portEntries();
    void dialogShowsCurrentSettings();
    void portListFillsPortField();
    // QTest runs a slot ending in _data first and then the slot of the same name once for each row
    // it added.
    void okKeepsThePortInForce_data();
    void okKeepsThePortInForce();
    void portFieldRefusesControlCharacters_data();
    void portFieldRefusesControlCharacters();
    void okAndCancel_data();
    void okAndCancel();
    void flowControl_data();
    void flowControl();
    void reopenedPortRestsAtKeyUp();
};

namespace {

// The log is shared with the backend, so a test can read and clear it while the port owns the
// backend.
struct Port {
    std::shared_ptr<RecordingBackend::Log> log = std::make_shared<RecordingBackend::Log>();
    // Members are initialised in the order they are declared, so log has to stay above port, whose
    // initialiser uses it.
    TComPort port{std::make_unique<RecordingBackend>(log)};

    // Open and close calls as text: "close open:ttyUSB1".
    QString openCalls() const {
        QStringList parts;
        for (const RecordingBackend::Event& e : log->events) {
            if (e.call == Call::Open)
                parts << QStringLiteral("open:") + e.port;
            else if (e.call == Call::Close)
                parts << QStringLiteral("close");
        }
        // With neither an open nor a close in the log this is an empty string, which the tests use
        // for "the port was left alone". Other events are skipped, so line calls do not disturb
        // the comparison.
        return parts.join(QLatin1Char(' '));
    }
};

// Runs the setup dialog on `port` with the system's port list; `drive` sets its fields and
// closes it as an operator would, once the dialog is open and modal.
void runDialog(TComPort& port, const std::function<void(SerialSetupDialog&)>& drive) {
    bool driven = false;
    QObject context;
    whenBoxOpens(&context, [&](QWidget* box) {
        auto* dialog = dynamic_cast<SerialSetupDialog*>(box);
        QVERIFY(dialog);
        driven = true;
        drive(*dialog);
    });
    // As the window's Configure command: OK puts the choices in force, Cancel changes nothing.
    if (const std::optional<SerialChoices> choices = askSerialChoices(port.settings()))
        applyChoices(port, *choices);
    QVERIFY(driven);
}

// findText matches the whole text by default, so "1" would not pick "1.5". It gives -1 for a text
// that is not in the box; the check then reports that text and leaves only this function, not the
// calling test.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

} // namespace

// Covers the three ways a device gets its name: a link in the by-id folder wins, a ttyS device
// becomes a COM name with its number plus one (ttyS3 is COM4), and the rest keep their file name.
// The entries come back in the order of the devices given.
void TstSerialSetup::portEntries() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("by-id"));
    const QString usb = dir.filePath("ttyUSB7");
    const QString acm = dir.filePath("ttyACM0");
    // Plain files stand in for the devices. Only the first gets a link below, so the second has to
    // fall back to its file name.
    for (const QString& device : {usb, acm}) {
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString stable = dir.filePath("by-id/usb-FTDI_Keyer_A1-if00-port0");
    QVERIFY(QFile::link(usb, stable));
    // The namespace is needed: inside this class the bare name would find the test slot instead.
    const QVector<PortEntry> entries = platform::portEntries(
        {{usb, "FT232R USB UART"}, {"/dev/ttyS3", "16550A"}, {acm, ""}}, dir.filePath("by-id"));
    // The parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(entries, (QVector<PortEntry>{{stable, usb, "FT232R USB UART"},
                                          {"COM4", "/dev/ttyS3", "16550A"},
                                          {"ttyACM0", acm, ""}}));
}

void TstSerialSetup::dialogShowsCurrentSettings() {
    SerialSettings s;
    s.port = "COM2";
    s.baudRate = BaudRate::Br4800;
    s.dataBits = DataBits::Seven;
    s.stopBits = StopBits::Two;
    s.parity = Parity::Even;
    applyFlowControl(FlowControl::Hardware, s);
    SerialSetupDialog dialog(s,
                             {{"COM1", "/dev/ttyS0", "16550A"}, {"ttyUSB0", "/dev/ttyUSB0", ""}});
    QCOMPARE(dialog.portField()->text(), QStringLiteral("COM2"));
    QCOMPARE(dialog.baudRateBox()->currentText(), QStringLiteral("4800"));
    QCOMPARE(dialog.dataBitsBox()->currentText(), QStringLiteral("7"));
    QCOMPARE(dialog.stopBitsBox()->currentText(), QStringLiteral("2"));
    QCOMPARE(dialog.parityBox()->currentText(), QStringLiteral("Even"));
    QCOMPARE(dialog.flowControlBox()->currentText(), QStringLiteral("Hardware"));
    QCOMPARE(dialog.baudRateBox()->count(), 16);
    QCOMPARE(dialog.flowControlBox()->count(), 4);
    // The sentence on flow control reads as itself: a screen reader says it as the dialog opens.
    const auto [name, text] =
        labelNameAndText(&dialog, QStringLiteral("hardware flow control never takes them"));
    QVERIFY(!text.isEmpty());
    QCOMPARE(name, text);
    // The port in force, not among the detected ones, heads the list as its current row.
    QCOMPARE(dialog.portList()->topLevelItemCount(), 3);
    QCOMPARE(dialog.portList()->currentItem(), dialog.portList()->topLevelItem(0));
    QCOMPARE(dialog.portList()->topLevelItem(0)->text(0), QStringLiteral("COM2"));
    QCOMPARE(dialog.portList()->topLevelItem(0)->text(1), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(dialog.portList()->topLevelItem(1)->text(2), QStringLiteral("16550A"));
    // A detected port in force is its own row.
    s.port = "ttyUSB0";
    SerialSetupDialog detected(s,
                               {{"COM1", "/dev/ttyS0", "16550A"}, {"ttyUSB0", "/dev/ttyUSB0", ""}});
    QCOMPARE(detected.portList()->topLevelItemCount(), 2);
    QCOMPARE(detected.portList()->currentItem(), detected.portList()->topLevelItem(1));
    QCOMPARE(detected.portField()->text(), QStringLiteral("ttyUSB0"));
}

void TstSerialSetup::portListFillsPortField() {
    Port p;
    runDialog(p.port, [](SerialSetupDialog& d) {
        // A row of the list, as the system would give it.
        new QTreeWidgetItem(d.portList(), {"ttyUSB3", "/dev/ttyUSB3", "CP2102"});
        // How many rows stand above depends on the machine, so the new row is reached as the last
        // one: with three rows, index 2.
        d.portList()->setCurrentItem(
            d.portList()->topLevelItem(d.portList()->topLevelItemCount() - 1));
        QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(p.port.settings().port, QStringLiteral("ttyUSB3"));
}

// OK without touching anything keeps every setting, and the open port stays open on its name,
// whatever the system lists and whichever control has the focus when the dialog opens.
void TstSerialSetup::okKeepsThePortInForce_data() {
    QTest::addColumn<QString>("port");
    const QVector<PortEntry> detected = platform::portEntries(systemSerialDevices());
    for (const char* name : {"ttyUSB97", "/dev/serial/by-id/usb-Keyer-if00-port0"}) {
        // A name this machine really lists would not test the undetected case, so its row is left
        // out.
        const bool listed = std::any_of(detected.begin(), detected.end(),
                                        [name](const PortEntry& e) { return e.name == name; });
        if (!listed)
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // With a single device the last would also be the first, so this row needs at least two.
    if (detected.size() >= 2)
        QTest::newRow("detected, not the first") << detected.last().name;
}

void TstSerialSetup::okKeepsThePortInForce() {
    QFETCH(QString, port);
    Port p;
    p.port.settings().port = port;
    QVERIFY(p.port.Open());
    // Drops the open call just made, so that what is logged from here on comes from the dialog.
    p.log->clear();
    const SerialSettings before = p.port.settings();
    runDialog(p.port, [&](SerialSetupDialog& d) {
        // As the operator finds it: the dialog active, a control of it holding the focus.
        QTRY_VERIFY(d.isActiveWindow() && d.isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(d.portField()->text(), port);
        QVERIFY(d.portList()->currentItem());
        QCOMPARE(d.portList()->currentItem()->text(0), port);
        QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(p.port.settings(), before);
    // Connected alone could not tell a port left open from one closed and opened again; the empty
    // call list can.
    QCOMPARE(p.openCalls(), QString());
    QVERIFY(p.port.Connected());
}

// A port name is one line of the serial settings file: the field takes no control character,
// neither typed nor pasted, and a paste that holds one is refused whole.
void TstSerialSetup::portFieldRefusesControlCharacters_data() {
    QTest::addColumn<QString>("pasted");
    // Taken as it stands, this text would put a section header and a key on lines of their own in
    // the settings file.
    QTest::newRow("line feed") << QStringLiteral("ttyUSB0\n[Rig]\nModel=X");
    QTest::newRow("carriage return") << QStringLiteral("ttyUSB0\r");
    QTest::newRow("CR LF") << QStringLiteral("ttyUSB0\r\n");
    QTest::newRow("tab") << QStringLiteral("tty\tUSB0");
    QTest::newRow("NUL") << QString(QStringLiteral("ttyUSB0")).append(QChar(0));
    QTest::newRow("DEL") << QStringLiteral("ttyUSB0\x7f");
    QTest::newRow("next line (C1)") << QString(QStringLiteral("ttyUSB0")).append(QChar(0x85));
    // Unicode classes U+2028 as a separator, not as a control character, so a test for control
    // characters alone would let it through.
    QTest::newRow("line separator") << QString(QStringLiteral("ttyUSB0")).append(QChar(0x2028));
}

void TstSerialSetup::portFieldRefusesControlCharacters() {
    QFETCH(QString, pasted);
    SerialSettings s;
    s.port = "COM2";
    SerialSetupDialog dialog(s, {});
    QLineEdit* field = dialog.portField();
    // With everything selected, an accepted paste would replace the old name. Finding COM2
    // afterwards shows that the selection was not deleted and that no shortened form of the text
    // was taken.
    field->selectAll();
    QApplication::clipboard()->setText(pasted);
    field->paste();
    QCOMPARE(field->text(), QStringLiteral("COM2"));
    // insert() goes to the field without the clipboard, so the refusal has to lie in the field and
    // not only in its paste handling.
    field->insert(pasted);
    QCOMPARE(field->text(), QStringLiteral("COM2"));
    // The same text without its control characters is taken.
    field->clear();
    QApplication::clipboard()->setText(QStringLiteral("ttyUSB0"));
    field->paste();
    // Read through choices(), so the text is seen to reach the dialog's result and not only the
    // field.
    QCOMPARE(dialog.choices().port, QStringLiteral("ttyUSB0"));
}

void TstSerialSetup::okAndCancel_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("calls");
    QTest::newRow("closed port, new name: stays closed") << false << "ttyUSB1"
                                                         << "9600" << true << "";
    QTest::newRow("open port, new name: reopened on it") << true << "ttyUSB1"
                                                         << "9600" << true << "close open:ttyUSB1";
    QTest::newRow("open port, path typed")
        << true << "/dev/serial/by-id/usb-X-port0"
        << "9600" << true << "close open:/dev/serial/by-id/usb-X-port0";
    // The name is the same, but the new bit rate still calls for a close and an open.
    QTest::newRow("open port, same name, other bit rate") << true << "COM1"
                                                          << "4800" << true << "close open:COM1";
    // COM1 and 9600 are what a new port starts with. The test never sets them, so a change of
    // those defaults would break this row.
    QTest::newRow("open port, nothing changed") << true << "COM1"
                                                << "9600" << true << "";
    QTest::newRow("open port, Cancel") << true << "ttyUSB1"
                                       << "4800" << false << "";
}

void TstSerialSetup::okAndCancel() {
    QFETCH(bool, openBefore);
    QFETCH(QString, port);
    QFETCH(QString, baudRate);
    QFETCH(bool, ok);
    QFETCH(QString, calls);
    Port p;
    if (openBefore)
        QVERIFY(p.port.Open());
    p.log->clear();
    const SerialSettings before = p.port.settings();
    runDialog(p.port, [&](SerialSetupDialog& d) {
        // The name is typed anew even where it stays the same, so the row with nothing changed
        // also shows that the final values count, not whether the field was edited.
        d.portField()->clear();
        QTest::keyClicks(d.portField(), port);
        choose(d.baudRateBox(), baudRate);
        const QDialogButtonBox::StandardButton b =
            ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        QTest::mouseClick(d.buttons()->button(b), Qt::LeftButton);
    });
    QCOMPARE(p.openCalls(), calls);
    // The dialog neither opens a closed port nor leaves an open one closed, whichever button ends
    // it.
    QCOMPARE(p.port.Connected(), openBefore);
    if (!ok) {
        QCOMPARE(p.port.settings(), before);
        return;
    }
    // Holds for the closed port too: it takes the new settings without being opened.
    QCOMPARE(p.port.settings().port, port);
    QCOMPARE(baudRateText(p.port.settings().baudRate), baudRate);
}

// All six choices at once; the flow control choice sets the four flow settings as the serial
// settings file's load does, and Custom keeps them.
void TstSerialSetup::flowControl_data() {
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("controlRTS");
    QTest::addColumn<bool>("ctsFlow");
    // One column serves both directions, xonXoffIn and xonXoffOut.
    QTest::addColumn<bool>("xonXoff");
    QTest::newRow("Hardware") << "Hardware" << int(RtsControl::Handshake) << true << false;
    QTest::newRow("Software") << "Software" << int(RtsControl::Disable) << false << true;
    QTest::newRow("None") << "None" << int(RtsControl::Disable) << false << false;
    // Expects the very values that the test puts into the port before the dialog runs.
    QTest::newRow("Custom keeps") << "Custom" << int(RtsControl::Enable) << true << false;
}

void TstSerialSetup::flowControl() {
    QFETCH(QString, flow);
    QFETCH(int, controlRTS);
    QFETCH(bool, ctsFlow);
    QFETCH(bool, xonXoff);
    Port p;
    // A combination that no choice but Custom gives.
    p.port.settings().controlRTS = RtsControl::Enable;
    // Hardware, Software and None each have to change controlRTS from Enable, and the last two
    // also have to clear outCTSFlow.
    p.port.settings().outCTSFlow = true;
    runDialog(p.port, [&](SerialSetupDialog& d) {
        choose(d.baudRateBox(), "19200");
        choose(d.dataBitsBox(), "7");
        choose(d.stopBitsBox(), "1.5");
        choose(d.parityBox(), "Mark");
        choose(d.flowControlBox(), flow);
        QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    const SerialSettings& s = p.port.settings();
    QCOMPARE(s.baudRate, BaudRate::Br19200);
    QCOMPARE(s.dataBits, DataBits::Seven);
    QCOMPARE(s.stopBits, StopBits::OnePointFive);
    QCOMPARE(s.parity, Parity::Mark);
    QCOMPARE(int(s.controlRTS), controlRTS);
    QCOMPARE(s.outCTSFlow, ctsFlow);
    QCOMPARE(s.xonXoffIn, xonXoff);
    QCOMPARE(s.xonXoffOut, xonXoff);
}

// The port opened on a new name puts the keying line at key up (set) and never keys it down.
void TstSerialSetup::reopenedPortRestsAtKeyUp() {
    Port p;
    // Chosen before the first open, so RTS is already the keying line when the port is reopened.
    p.port.setKeyingLine(keyer::KeyLine::RTS);
    QVERIFY(p.port.Open());
    p.log->clear();
    applyChoices(p.port, {"ttyUSB2", BaudRate::Br9600, DataBits::Eight, StopBits::One, Parity::None,
                          FlowControl::None});
    QCOMPARE(p.openCalls(), QStringLiteral("close open:ttyUSB2"));
    // DTR and RTS are each set once. The exact match also rules out a passing R0, which would key
    // down for a moment.
    QCOMPARE(p.log->lineCalls(), QStringLiteral("D1 R1"));
}

// Creates the QApplication that the widgets and the clipboard need, then runs the slots.
QTEST_MAIN(TstSerialSetup)
#include "tst_serial_setup.moc"
