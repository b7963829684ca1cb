#include "bench/bench_window.h"

#include "platform/error_guard.h"
#include "settings/text_file.h"

BenchWindow::BenchWindow(platform::TimeSource clock) {
    settings::writeLines(folder.filePath(QStringLiteral("TYLOcwport.cfg")),
                         {QStringLiteral("one"), QStringLiteral("one"), QStringLiteral("DTR")});
    platform::setErrorPresenter(&dialogs);
    OperatorSeams seams;
    seams.settingsFolder = folder.path();
    seams.backend = std::make_unique<platform::RecordingBackend>(port);
    seams.clock = std::move(clock);
    seams.dialogs = &dialogs;
    window = std::make_unique<TcwFm>(std::move(seams));
}

void BenchWindow::key(const QString& text) {
    for (QChar c : text)
        window->memo1->setText(window->memo1->text() + c);
}

void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
