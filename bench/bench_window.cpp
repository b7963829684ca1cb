#include "bench/bench_window.h"

BenchWindow::BenchWindow(platform::TimeSource clock) {
    fixture.storeKeyingLine(QStringLiteral("DTR"));
    OperatorServices seams = fixture.seams();
    seams.clock = std::move(clock);
    window = std::make_unique<TcwFm>(std::move(seams));
}

void BenchWindow::key(const QString& text) {
    for (QChar c : text)
        parts(window).memo1()->setText(parts(window).memo1()->text() + c);
}

void useOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
