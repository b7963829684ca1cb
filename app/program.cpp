#include "app/program.h"

#include "platform/process/end_signals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

bool selectStyle(const QString& name) {
    const QDir styles(QStringLiteral(":/styles"));
    for (const QString& file : styles.entryList({QStringLiteral("*.qss")}, QDir::Files)) {
        if (QFileInfo(file).completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile qss(styles.filePath(file));
        if (!qss.open(QIODevice::ReadOnly))
            return false;
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        return true;
    }
    return false;
}

int runProgram(OperatorServices seams, const std::function<void(Program&)>& started) {
    TcwFm* window = nullptr;
    int endedBy = 0;
    const platform::EndSignals endSignals([&window, &endedBy](int sig) {
        if (sig == SIGTSTP) {
            // Ctrl+Z passed on by the stand-in: stopped here, between two characters, with the
            // key up; SIGCONT lets the program go on from this point. (SIGTSTP itself would be
            // discarded: the program's own session has no terminal to stop it for.)
            if (window)
                window->keyUpForStop();
            ::raise(SIGSTOP);
            return;
        }
        if (!window) {
            // Still starting (a start-up box waits, say): nothing has been keyed or changed yet,
            // so the program ends as it would without a handler; the port closes at key up.
            ::signal(sig, SIG_DFL);
            ::raise(sig);
            return;
        }
        if (!endedBy)
            endedBy = sig;
        window->endOnRequest();
    });
    Program program(std::move(seams));
    window = &program.cwFm();
    if (started)
        started(program);
    window->show();
    // Ended already (a signal while a start-up box waited, before the loop began): a loop begun
    // now would wait for a quit that has come and gone.
    const int status = window->ended() ? 0 : QApplication::exec();
    return endedBy ? 128 + endedBy : status;
}

Program::Program(OperatorServices seams, const QString& styleName) {
    // The program ends only through the closing steps of the operator window. Both windows are
    // tool windows, so without this the toolkit would quit when the last other window closes,
    // such as a message box shown while the memory window is hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::DialogPresenter* dialogs = seams.dialogs;
    if (!selectStyle(styleName))
        dialogs->styleNotFound(QStringLiteral("Style '%1' not found").arg(styleName));
    m_cwFm = std::make_unique<TcwFm>(std::move(seams));
    m_keyerControl = std::make_unique<TkeyerControl>(*m_cwFm);
}

// The memory window refers to the operator window: destroy it first.
Program::~Program() {
    m_keyerControl.reset();
}
