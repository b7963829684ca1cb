// The real serial layer when its device goes away or is held by another program. A pseudo
// terminal stands in for the device: its slave side is the port, closing the master side is
// the adapter pulled out (reads fail with EIO: QSerialPort raises ResourceError).

#include "app/program.h"
#include "file_bytes.h"
#include "operator_fixture.h"
#include "platform/serial/serial_port_backend.h"
#include "pseudo_terminal.h"
#include "settings/serial_settings.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using Kind = platform::RecordingDialogPresenter::Kind;

namespace {

// Runs pending events until none is left; false when they never run out (a notifier that
// fires again and again, an error box that reopens itself).
bool eventsRunOut() {
    for (int round = 0; round < 1000; ++round) {
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents))
            return true;
    }
    return false;
}

const QStringList kCannotOpen{
    QStringLiteral("The Comport you are attempting to access is in use or is not available."),
    QStringLiteral("vuzAZ will load but the software will NOT send messages. Use Configure> "
                   "Configure Serial Port to change the serial port settings.")};

// A program on `f`'s folder with the real serial layer on `device`.
std::unique_ptr<Program> startOn(OperatorFixture& f, const QString& device) {
    settings::SerialSettings s;
    s.port = device;
    settings::storeSerialSettings(f.path("dadUzada.ini"), s);
    f.storeKeyingLine(QStringLiteral("DTR"));
    settings::writeLines(f.path("TYLOcw.cfg"),
                         {"CQ", "", "", "", "", "", "", "", "", "", "", "", "AB1CD", "20", "400"});
    OperatorServices seams = f.seams();
    seams.backend = std::make_unique<platform::SerialPortBackend>();
    auto program = std::make_unique<Program>(std::move(seams));
    OperatorFixture::makeFast(program->cwFm());
    return program;
}

// Keys a character, then exits; nothing may be reported and the files are written.
void keyAndExit(OperatorFixture& f, Program& program) {
    TcwFm& w = program.cwFm();
    f.dialogs.shown.clear();
    parts(w).memo1()->setText(QStringLiteral("E"));
    QVERIFY(eventsRunOut());
    parts(w).Exit1()->trigger();
    QVERIFY(eventsRunOut());
    QCOMPARE(f.dialogs.shown.size(), 0);
    QVERIFY(!w.isVisible());
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\nDTR\r\n"));
    QVERIFY(readAll(f.path("TYLOcw.cfg")).startsWith("CQ\r\n"));
}

} // namespace

class TstSerialPortLoss : public QObject {
    Q_OBJECT
private slots:
    void deviceGoneUnderTheBackend();
    void deviceGoneUnderTheProgram();
    void portHeldByAnotherProgram();
};

void TstSerialPortLoss::deviceGoneUnderTheBackend() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    platform::SerialPortBackend backend;
    settings::SerialSettings s;
    s.port = pty.slave;
    QVERIFY(backend.open(s));
    pty.closeMaster();
    QVERIFY(eventsRunOut());
    for (int i = 0; i < 10; ++i) {
        backend.setDTR(i % 2 == 0);
        backend.setRTS(i % 2 == 0);
        QVERIFY(eventsRunOut());
    }
    backend.close();
    QVERIFY(!backend.isOpen());
}

void TstSerialPortLoss::deviceGoneUnderTheProgram() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    OperatorFixture f;
    auto program = startOn(f, pty.slave);
    QCOMPARE(f.dialogs.texts(Kind::PlainMessage), QStringList());
    QVERIFY(parts(program->cwFm()).ComPort1()->Connected());
    program->cwFm().show();
    QVERIFY(eventsRunOut());
    pty.closeMaster();
    QVERIFY(eventsRunOut());
    keyAndExit(f, *program);
}

void TstSerialPortLoss::portHeldByAnotherProgram() {
    PseudoTerminal pty;
    QVERIFY(!pty.slave.isEmpty());
    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER), {pty.slave});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(30000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    // The holder's terminal settings hang up on close. A second program must leave them (and
    // the lines) as they are: it touches the device only through an open that succeeds.
    termios t{};
    QCOMPARE(tcgetattr(pty.master, &t), 0);
    t.c_cflag |= HUPCL;
    QCOMPARE(tcsetattr(pty.master, TCSANOW, &t), 0);

    OperatorFixture f;
    auto program = startOn(f, pty.slave);
    QCOMPARE(tcgetattr(pty.master, &t), 0);
    QVERIFY(t.c_cflag & HUPCL);
    QCOMPARE(f.dialogs.texts(Kind::PlainMessage), kCannotOpen);
    QCOMPARE(f.dialogs.shown.size(), 2);
    QVERIFY(!parts(program->cwFm()).ComPort1()->Connected());
    program->cwFm().show();
    QVERIFY(eventsRunOut());
    keyAndExit(f, *program);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
}

QTEST_MAIN(TstSerialPortLoss)
#include "tst_serial_port_loss.moc"
