// A child for the tests of how the program ends: the program as main() runs it (signals caught,
// message loop), on a folder, with a serial port that prints every line call at once ("D0",
// "R1", one a line) and recorded boxes. Keying is made quick; then, from the message loop:
//
//   end_probe FOLDER tune   TUNE pressed, then "ready"
//   end_probe FOLDER send   "ready", then the type-ahead text sent, slowly enough to be caught
//                           in the middle
//   end_probe FOLDER typed  "ready", then 20 typed letters queued for the keyboard line and,
//                           before the message loop reaches them, SIGTERM raised
//   end_probe FOLDER box    "ready", then a real modal message box before the message loop
//                           begins, waiting for an answer ("box waiting" once it is up)
//
// It prints "ended" when the message loop has returned and exits with the program's status.

#include "app/program.h"
#include "platform/process/end_signals.h"
#include "platform/serial/line_backend.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "recording_dialog_presenter.h"
#include "window_parts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

class PrintingBackend : public platform::LineBackend {
public:
    bool open(const settings::SerialSettings&) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    void setDTR(bool level) override { print('D', level); }
    void setRTS(bool level) override { print('R', level); }

private:
    void print(char line, bool level) {
        if (!m_open)
            return;
        std::printf("%c%d\n", line, level ? 1 : 0);
        std::fflush(stdout);
    }
    bool m_open = false;
};

} // namespace

int main(int argc, char** argv) {
    platform::EndSignals::install();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString scenario = args.at(2);
    platform::RecordingDialogPresenter dialogs;
    platform::setErrorPresenter(&dialogs);
    OperatorServices seams;
    seams.settingsFolder = args.at(1);
    seams.backend = std::make_unique<PrintingBackend>();
    seams.clock = [] { return QStringLiteral("10:00:00"); };
    seams.dialogs = &dialogs;
    const int status = runProgram(std::move(seams), [&](Program& program) {
        TcwFm& w = program.cwFm();
        parts(w).SpinEdit3()->setText(
            QStringLiteral("1")); // the first showing calibrates: make it quick
        if (scenario == QLatin1String("box")) {
            // As a start-up box waits: before the message loop has begun.
            std::puts("ready");
            std::fflush(stdout);
            // Told once the box is up and its own loop runs (this timer fires inside it).
            auto* whenShown = new QTimer(&w);
            QObject::connect(whenShown, &QTimer::timeout, &w, [whenShown] {
                if (QApplication::activeModalWidget() == nullptr)
                    return;
                whenShown->stop();
                std::puts("box waiting");
                std::fflush(stdout);
            });
            whenShown->start(10);
            platform::QtDialogPresenter boxes;
            boxes.plainMessage(QStringLiteral("Nobody answers this box."));
            return;
        }
        // Once the start-up calibration, which ends by showing "Calibrated", is over.
        auto* whenCalibrated = new QTimer(&w);
        QObject::connect(whenCalibrated, &QTimer::timeout, &w, [&w, scenario, whenCalibrated] {
            if (parts(w).Label8()->text() != QLatin1String("Calibrated"))
                return;
            whenCalibrated->stop();
            if (scenario == QLatin1String("tune")) {
                parts(w).Button31()->Click();
                std::puts("ready");
                std::fflush(stdout);
                return;
            }
            if (scenario == QLatin1String("typed")) {
                std::puts("ready");
                std::fflush(stdout);
                for (int i = 0; i < 20; ++i) {
                    QCoreApplication::postEvent(
                        parts(w).memo1(),
                        new QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, "e"));
                }
                ::raise(SIGTERM);
                return;
            }
            // About 3 ms a unit here: the text takes seconds.
            parts(w).SpinEdit3()->setText(QStringLiteral("100000"));
            parts(w).Memo3()->setText(QString(200, QLatin1Char('0')));
            std::puts("ready");
            std::fflush(stdout);
            parts(w).Button15Click();
        });
        whenCalibrated->start(10);
    });
    std::puts("ended");
    return status;
}
