#pragma once

#include "keyer/element_table.h"
#include "operator/morse.h"
#include "recording_seams.h"
#include "settings/text_file.h"
#include "window_parts.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// An operator window on a temporary settings folder, a recording serial port, a scripted clock
// and recorded boxes. Keying is made fast through the inner loop count box.
struct OperatorFixture {
    QTemporaryDir folder;
    std::shared_ptr<platform::RecordingBackend::Log> port =
        std::make_shared<platform::RecordingBackend::Log>();
    platform::RecordingDialogPresenter dialogs;
    QStringList clockTexts; // handed out in order; the last one repeats
    int clockReads = 0;

    // Writes the port choice file so that the window starts with `keyingLine`.
    void storeKeyingLine(const QString& keyingLine) {
        settings::writeLines(path(QStringLiteral("TYLOcwport.cfg")),
                             {QStringLiteral("one"), QStringLiteral("one"), keyingLine});
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    OperatorServices seams() {
        OperatorServices s = recordingSeams(folder.path(), dialogs, port);
        s.clock = [this] {
            const int i = std::min(clockReads++, static_cast<int>(clockTexts.size()) - 1);
            return i < 0 ? QStringLiteral("10:00:00") : clockTexts.at(i);
        };
        return s;
    }

    std::unique_ptr<TcwFm> makeWindow() {
        auto w = std::make_unique<TcwFm>(seams());
        makeFast(*w);
        return w;
    }

    // Shows the window and makes it the active one, so that its menu shortcuts act. The first
    // showing runs a converge run, which keys; then the keyboard line gets the focus and the log
    // of line calls is cleared.
    void showActive(TcwFm& w) {
        clockTexts = {QStringLiteral("10:00:00")};
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        parts(w).memo1()->setFocus();
        port->clear();
    }

    // One pass of one count-down step: a unit costs next to nothing.
    static void makeFast(TcwFm& w) { parts(w).SpinEdit3()->setText(QStringLiteral("1")); }
};

// The line calls that keying `text` makes on a line ('D' or 'R'), as RecordingBackend::Log
// writes them; key down is the line cleared, or with `keyDownAsserted` the line set.
inline QString expectedCalls(const QString& text, char line, bool keyDownAsserted = false) {
    QStringList parts;
    const QByteArray bytes = text.toLatin1();
    for (char c : bytes)
        for (char symbol : keyer::elementString(static_cast<unsigned char>(c)))
            parts << QStringLiteral("%1%2").arg(line).arg((symbol == '1') == keyDownAsserted ? 1
                                                                                             : 0);
    return parts.join(QLatin1Char(' '));
}
