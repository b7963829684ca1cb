/*
 * Sets up the operator window that the benches key and time. A bench writes the fixture's settings
 * first, because the window reads them when it is created, then builds the window from the
 * fixture's seams, and only then sets speeds and sends text through the window's own controls.
 */
#include "bench/bench_window.h"

#include "platform/serial/serial_port_backend.h"

#include <QFile>
#include <QUdpSocket>

BenchWindow::BenchWindow(platform::TimeSource clock) {
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    OperatorServices seams = fixture.seams();
    seams.clock = std::move(clock);
    window = std::make_unique<TcwFm>(std::move(seams));
}

void BenchWindow::key(const QString& text) {
    // Each step sets the whole line again with one character more: "AB" on an empty line gives
    // "A", then "AB". The text stays in the line afterwards.
    for (QChar c : text)
        parts(window).memo1()->setText(parts(window).memo1()->text() + c);
}

void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress);
    // Port 0 made the system choose. The probe closes on return, which leaves the number free for
    // the keyer to bind.
    return probe.localPort();
}

bool enableNetworkKeying(OperatorFixture& fixture, quint16 port) {
    QFile ini(fixture.path(QStringLiteral("dadUzada.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // Opening for writing only has emptied the file, so this section replaces whatever it held.
    ini.write("[NetworkKeying]\r\nEnabled=1\r\nPort=" + QByteArray::number(port) + "\r\n");
    return ini.flush();
}

bool keyAtStartValues(TcwFm& w, int innerLoopCount, int wpm, quint16 port) {
    parts(w).SpinEdit3()->setText(QString::number(innerLoopCount));
    parts(w).SpinEdit2()->setValue(400);
    parts(w).SpinEdit1()->setValue(wpm);
    parts(w).init_CW();
    if (!parts(w).networkKeyer()->isListening()) {
        std::fprintf(stderr, "network keying does not listen on port %u\n", port);
        return false;
    }
    return true;
}

OperatorServices timedSeams(OperatorFixture& fixture, bool realPort) {
    OperatorServices seams = fixture.seams();
    seams.monotonic = [] { return std::chrono::steady_clock::now(); };
    // With the real backend in place, the line calls no longer reach the fixture's recording log;
    // timings must come from the line itself.
    if (realPort)
        seams.backend = std::make_unique<platform::SerialPortBackend>();
    return seams;
}
