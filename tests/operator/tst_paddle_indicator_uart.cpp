// The interface dialog's paddle indicator on the first UART: in its loopback mode OUT2 reads back
// as DCD and OUT1 as RI, so a test closes "contacts" on DCD and RI and watches the indicator
// follow, through the keying port's descriptor and through the paddle's own device, without the
// keying port's output lines moving (skipped where there is no such port or no loopback).

#include "operator/paddle_probe.h"
#include "operator/polarity_dialog.h"
#include "uart_loopback.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr const char* kDevice = "/dev/ttyS0";

int outputs(const UartLoopback& loop) {
    return loop.status() & (TIOCM_DTR | TIOCM_RTS);
}

} // namespace

class TstPaddleIndicatorUart : public QObject {
    Q_OBJECT
private slots:
    void followsThePresses_data();
    void followsThePresses();
};

void TstPaddleIndicatorUart::followsThePresses_data() {
    QTest::addColumn<QString>("paddlePort"); // the paddle settings' Port
    QTest::addColumn<QString>("keyingPort"); // the serial settings' Port
    QTest::newRow("on the keying port") << QString() << QStringLiteral("COM1");
    QTest::newRow("on the keying port, named by its device")
        << QStringLiteral("/dev/ttyS0") << QStringLiteral("COM1");
    QTest::newRow("on a port of its own") << QStringLiteral("ttyS0") << QStringLiteral("COM9");
}

void TstPaddleIndicatorUart::followsThePresses() {
    QFETCH(QString, paddlePort);
    QFETCH(QString, keyingPort);
    // Every descriptor is opened before anything is looked at: an open raises DTR and RTS.
    UartLoopback loop(kDevice);
    if (!loop.ok())
        QSKIP(qPrintable(loop.why()));
    PortDescriptor keying(kDevice);
    QVERIFY(keying.fd >= 0);
    const bool ownDevice = !paddleOnKeyingPort(paddlePort, keyingPort);
    loop.setDcd(false);
    loop.setRi(false);

    PaddleProbe probe({[&] { return ownDevice ? -1 : keying.fd; }, keyingPort, {}});
    KeyingPolarityDialog d(settings::KeyDownLevel::Cleared, settings::PttSettings{},
                           QStringLiteral("DTR"));
    settings::PaddleSettings s;
    s.port = paddlePort;
    s.dit = settings::PaddleInput::DCD;
    s.dah = settings::PaddleInput::RI;
    d.setPaddle(s, keyingPort);
    d.setContactsSource([&probe](const settings::PaddleSettings& chosen, QString& why) {
        return probe.read(chosen, why);
    });
    d.show();
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit open / dah open"));
    const int before = outputs(loop);

    loop.setDcd(true);
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah open"));
    loop.setRi(true);
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah closed"));
    loop.setDcd(false);
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit open / dah closed"));
    // The other closed level, chosen in the dialog, reads the same lines the other way round.
    d.closedBox()->setCurrentIndex(
        d.closedBox()->findData(static_cast<int>(settings::PaddleClosedLevel::Cleared)));
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah open"));
    loop.setRi(false);
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah closed"));
    // Reading keyed nothing: the outputs are where they were.
    QCOMPARE(outputs(loop), before);
    d.reject();
}

QTEST_MAIN(TstPaddleIndicatorUart)
#include "tst_paddle_indicator_uart.moc"
