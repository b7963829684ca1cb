#include "app/program.h"
#include "platform/dialog_presenter.h"
#include "platform/error_guard.h"
#include "platform/keying_priority.h"
#include "platform/serial_port_backend.h"
#include "platform/time_source.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VUZaz"));

    // Busy-loop keying slows down when other programs take the processor: ask for the best
    // scheduling granted, and say what it is (README: granting keying priority).
    std::fprintf(stderr, "vuzAZ keying priority: %s\n",
                 platform::requestKeyingPriority().text().c_str());

    platform::QtDialogPresenter dialogs;
    platform::setErrorPresenter(&dialogs);

    OperatorSeams seams;
    // The settings files live beside the executable.
    seams.settingsFolder = QCoreApplication::applicationDirPath();
    seams.backend = std::make_unique<platform::SerialPortBackend>();
    seams.clock = platform::localLongTimeText;
    seams.dialogs = &dialogs;

    Program program(std::move(seams));
    program.cwFm().show();
    return QApplication::exec();
}
