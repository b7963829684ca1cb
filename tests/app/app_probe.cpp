// A child process for the permission cases of the start-up tests: it starts the program on a
// folder (recording port, recorded boxes, offscreen), ends it with the close button or with
// File > Exit, and prints the text of every box shown, one a line, then "closed" or "open".
//
//   app_probe FOLDER close|exit

#include "app/program.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "recording_backend.h"
#include "recording_dialog_presenter.h"
#include "window_parts.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    platform::RecordingDialogPresenter dialogs;
    platform::setErrorPresenter(&dialogs);
    OperatorServices seams;
    seams.settingsFolder = args.at(1);
    seams.backend = std::make_unique<platform::RecordingBackend>(
        std::make_shared<platform::RecordingBackend::Log>());
    seams.clock = [] { return QStringLiteral("10:00:00"); };
    seams.dialogs = &dialogs;
    {
        Program program(std::move(seams));
        TcwFm& w = program.cwFm();
        parts(w).SpinEdit3()->setText(
            QStringLiteral("1")); // the first showing calibrates: make it quick
        w.show();
        dialogs.shown.clear(); // what start-up showed is not asked about
        if (args.at(2) == QLatin1String("exit"))
            parts(w).Exit1()->trigger();
        else
            w.close();
        for (const auto& box : dialogs.shown)
            std::printf("%s\n", box.text.toLocal8Bit().constData());
        std::printf("%s\n", w.isVisible() ? "open" : "closed");
    }
    return 0;
}
