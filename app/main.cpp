#include "app/program.h"
#include "platform/dialog_presenter.h"
#include "platform/error_guard.h"
#include "platform/serial_port_backend.h"
#include "platform/time_source.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VUZaz"));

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
