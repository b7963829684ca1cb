#include "app/own_session.h"
#include "app/program.h"
#include "platform/process/end_signals.h"
#include "platform/process/scheduling.h"
#include "platform/process/time_source.h"
#include "platform/serial/serial_port_backend.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "sidetone/sound_output.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // Before anything else, while the process has a single thread: the program runs in a session
    // of its own, and SIGTERM, SIGINT, SIGHUP and SIGQUIT close it in order.
    continueInOwnSession();
    platform::EndSignals::install();
    // A program with windows must not die because whoever read its output has gone (a closed
    // pipe): it would end without its closing steps.
    std::signal(SIGPIPE, SIG_IGN);

    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("VUZaz"));

        // Busy-loop keying slows down when other programs take the processor: ask for the best
        // scheduling granted, and say what it is and whether it protects the keying (README:
        // granting keying priority). The operator window's status bar tells the same.
        std::fprintf(stderr, "vuzAZ keying priority: %s\n",
                     platform::requestKeyingPriority().summary().c_str());

        platform::QtDialogPresenter dialogs;
        platform::setErrorPresenter(&dialogs);

        OperatorServices seams;
        // The settings files live beside the executable.
        seams.settingsFolder = QCoreApplication::applicationDirPath();
        seams.backend = std::make_unique<platform::SerialPortBackend>();
        seams.clock = platform::localLongTimeText;
        seams.dialogs = &dialogs;
        seams.tone = sidetone::makeSoundOutput();
        status = runProgram(std::move(seams));
    }
    // Ended by a signal: the closing steps have run and the port is closed; the program now ends
    // by that signal, as a shell expects of the programs it starts.
    if (const int sig = platform::EndSignals::caughtSignal())
        platform::EndSignals::endBy(sig);
    return status;
}
