#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "platform/widgets/exception_catcher.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"
#include "settings/serial_settings_file.h"
#include "settings/text_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

// Runs `steps`; a file that could not be written ends them with its error text, to which
// `line` adds what that means for the operator (a box's lines are separated by LF then CR).
void tellingWhatFailed(const std::function<void()>& steps, const QString& line) {
    try {
        steps();
    } catch (const settings::FileError& e) {
        throw settings::FileError(
            (platform::errorBoxText(QString::fromUtf8(e.what())) + QStringLiteral("\n\r") + line)
                .toStdString());
    }
}

} // namespace

void TcwFm::FormCreate() {
    followInnerLoopCount();

    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        ComPort1->LoadSettings(ini);

    // The port choice file is read before the port opens, so that the keying line rests at
    // key up from the first moment: no click on the air at start.
    settings::PortChoice choice{Port_Field_1, Port_Field_2, Keying_Line};
    settings::readPortChoiceFile(m_settingsFolder, choice);
    Port_Field_1 = choice.Port_Field_1;
    Port_Field_2 = choice.Port_Field_2;
    Keying_Line = choice.Keying_Line;
    ComPort1->setKeyingLine(keyer::keyLineFromText(Keying_Line.toStdString()));
    // Likewise the level of the line that keys, which decides the rest level at the open, and
    // the PTT line, and transmit off, which keeps the lines at rest from the open on (the start-up
    // calibration too).
    loadKeyDownLevel();
    loadPtt();
    loadSidetoneSettings();
    loadTimingSettings();
    ComPort1->lines().setOnChange([this] { linesChanged(); });

    if (!ComPort1->Open()) {
        m_dialogs->plainMessage(QStringLiteral(
            "The Comport you are attempting to access is in use or is not available."));
        m_dialogs->plainMessage(QStringLiteral(
            "vuzAZ will load but the software will NOT send messages. Use Configure> Configure "
            "Serial Port to change the serial port settings."));
    }

    Selected_Line = Keying_Line;
    showKeyingLine();
    init_CW();
    // The paddle reads the open port's inputs (or a device of its own).
    buildPaddle();
}

void TcwFm::storeKeyingLineChoice() {
    Port_Field_1 = QStringLiteral("one");
    Port_Field_2 = QStringLiteral("one");
    Keying_Line = Selected_Line;
    ComPort1->setKeyingLine(keyer::keyLineFromText(Keying_Line.toStdString()));
    tellingWhatFailed(
        [this] {
            settings::writePortChoiceFile(m_settingsFolder,
                                          {Port_Field_1, Port_Field_2, Keying_Line});
        },
        QStringLiteral("The keying line choice was not stored: the port choice file %1 could not "
                       "be written.")
            .arg(QDir::toNativeSeparators(settings::portChoicePath(m_settingsFolder))));
}

void TcwFm::Exit1Click() {
    // The keyer settings are saved first; a save that fails ends the command here, with the
    // line and the window as they were.
    if (saveKeyerSettings)
        tellingWhatFailed(saveKeyerSettings,
                          QStringLiteral("vuzAZ did not exit and keeps running: Exit saves the "
                                         "keyer settings first."));
    // DTR back to enabled: a key that TUNE holds down on DTR goes up before the program ends
    // (the stored serial settings are the operator's and stay so).
    if (ComPort1->lines().heldLine(platform::KeyingLines::kOperator) == keyer::KeyLine::DTR) {
        ComPort1->lines().releaseTune(platform::KeyingLines::kOperator);
        m_tuneEndDueAtClose = true;
    }
    close();
}

void TcwFm::FormClose() {
    // The operator's settings, in one write of the file: the port's (TUNE never changes them),
    // network keying, the keying interface, the sidetone and the timing. A failure is ignored
    // without a message.
    settings::SerialSettingsFileContents contents;
    contents.serial = ComPort1->settings();
    contents.network = networkKeying;
    contents.keyDown = keyDownLevel();
    contents.ptt = ptt();
    contents.sidetone = sidetoneSettings;
    contents.timing = m_timing;
    settings::storeSerialSettingsFile(settings::serialSettingsPath(m_settingsFolder), contents);
    storeKeyingLineChoice();
}

void TcwFm::endOnRequest() {
    if (m_ended)
        return;
    m_endRequested = true;
    // Nobody may be there to answer a box or a dialog (the one that says network keying is off,
    // say): each waits in a loop of its own, which would hold the end until it is answered.
    closeModalWindows();
    // Between two characters at most: the line rests at key up unless TUNE holds it.
    releaseLinesAtEnd();
    keyer::keyUp(ComPort1->lines().keyingLine(), *ComPort1);
    close();
}

void TcwFm::keyUpForStop() {
    endEveryHold(); // a logger's PTT and a send's tail too
    keyer::keyUp(ComPort1->lines().keyingLine(), *ComPort1);
}

void TcwFm::closeEvent(QCloseEvent* event) {
    if (m_ended) {
        event->accept();
        return;
    }
    if (m_endRequested) {
        // Nobody may be at the program to close a box: a file that cannot be written is told on
        // standard error, and the program ends all the same.
        if (const auto error = platform::runCatching([this] { FormClose(); }))
            std::fprintf(stderr, "vuzAZ: %s\n", qPrintable(*error));
    } else if (!platform::runGuarded([this] {
                   tellingWhatFailed([this] { FormClose(); },
                                     QStringLiteral("vuzAZ did not close and keeps running."));
               })) {
        event->ignore(); // the window stays open and the program keeps running
        return;
    }
    // A send or calibration run that this close interrupted stops after its character.
    m_ended = true;
    releaseLinesAtEnd();
    event->accept();
    QCoreApplication::quit();
    // Closed before the message loop runs (during the start-up calibration, say): the loop
    // ends as soon as it starts.
    QTimer::singleShot(0, this, [] { QCoreApplication::quit(); });
}

void TcwFm::closeModalWindows() {
    // Each close lets the box's own loop return once this handler is done; a box that stays
    // (refuses to close) is left after a few tries rather than looped on.
    for (int tries = 0; tries < 16; ++tries) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

void TcwFm::releaseLinesAtEnd() {
    stopNetworkKeying(); // network text dropped, a network tune released, sockets closed
    // The lines keep their level after the program ends: a TUNE hold still active (the close
    // button during a hold, or a hold on RTS, which Exit does not touch) would leave the
    // transmitter keyed with nobody at the program. Ending the hold releases its line. Between
    // characters every other line already rests at key up. PTT goes off, whoever held it, once
    // the tail after the last key-up is over (at most the tail), as after any send: an
    // amplifier's relay must not open while the carrier decays.
    endTuneHolds();
    ComPort1->lines().waitTail();
    endEveryHold();
    // The paddle keys nothing more, and its supply on the keying port's free line goes to rest.
    paddlePortClosing();
}
