// A child for the test of a send cut by the guard: the program as main() runs it, on a folder
// whose settings name the real serial port and its keying line, with its boxes printed as they
// come ("box: " and the text's first line). Keying is made quick for the start-up calibration;
// then, from the message loop:
//
//   release_probe FOLDER
//
// prints "sending", sends a long text of dashes through the type-ahead, slowly, and prints
// "send ended" once that send has returned. On the line "again" on its standard input it sends
// the type-ahead " E " and prints "sent again". It ends when its standard input ends.

#include "app/program.h"
#include "platform/process/end_signals.h"
#include "platform/serial/serial_port_backend.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "window_parts.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

void say(const QString& text) {
    std::puts(text.toLocal8Bit().constData());
    std::fflush(stdout);
}

class PrintingPresenter : public platform::DialogPresenter {
public:
    void message(const QString&, const QString& text) override { print(text); }
    void plainMessage(const QString& text) override { print(text); }
    void error(const QString& text) override { print(text); }
    void styleNotFound(const QString&) override {}

private:
    static void print(const QString& text) {
        say(QStringLiteral("box: ") + text.section(QLatin1Char('\n'), 0, 0));
    }
};

} // namespace

int main(int argc, char** argv) {
    platform::EndSignals::install();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    PrintingPresenter dialogs;
    platform::setErrorPresenter(&dialogs);
    OperatorServices seams;
    seams.settingsFolder = args.at(1);
    seams.backend = std::make_unique<platform::SerialPortBackend>();
    seams.clock = [] { return QStringLiteral("10:00:00"); };
    seams.dialogs = &dialogs;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    return runProgram(std::move(seams), [&](Program& program) {
        TcwFm& w = program.cwFm();
        parts(w).SpinEdit3()->setText(
            QStringLiteral("1")); // the first showing calibrates: make it quick
        QObject::connect(&input, &QSocketNotifier::activated, &w, [&w, &input] {
            char line[64] = {};
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
            if (n <= 0) {
                input.setEnabled(false);
                w.close();
                return;
            }
            if (std::strncmp(line, "again", 5) == 0) {
                parts(w).Memo3()->setText(QStringLiteral("E"));
                parts(w).Button15Click();
                say(QStringLiteral("sent again"));
            }
        });
        // Once the start-up calibration, which ends by showing "Calibrated", is over.
        auto* whenCalibrated = new QTimer(&w);
        QObject::connect(whenCalibrated, &QTimer::timeout, &w, [&w, whenCalibrated] {
            if (parts(w).Label8()->text() != QLatin1String("Calibrated"))
                return;
            whenCalibrated->stop();
            // Tens of milliseconds a unit: each "0" keys five dashes.
            parts(w).SpinEdit3()->setText(QStringLiteral("1000000"));
            parts(w).Memo3()->setText(QString(40, QLatin1Char('0')));
            say(QStringLiteral("sending"));
            parts(w).Button15Click();
            say(QStringLiteral("send ended"));
        });
        whenCalibrated->start(10);
    });
}
