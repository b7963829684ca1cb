#include "operator/morse.h"

#include "operator/texts.h"
#include "platform/widgets/serial_setup_dialog.h"
#include "platform/widgets/stop_key_watch.h"

void TcwFm::setup1Click() {
    m_dialogs->message(texts::kHelpTitle, texts::setupText());
}

void TcwFm::Help1Click() {
    m_dialogs->message(texts::kHelpTitle, texts::helpText());
}

void TcwFm::About2Click() {
    m_dialogs->message(texts::kAboutTitle, texts::aboutText());
}

void TcwFm::SpeedButton1Click() {
    m_dialogs->message(texts::kAboutTitle, texts::featureNotAvailableText());
}

void TcwFm::SpeedButton2Click() {
    m_dialogs->message(texts::kAboutTitle, texts::featureNotAvailableText());
}

// The button with the hint "EXIT" does not exit.
void TcwFm::SpeedButton7Click() {
    m_dialogs->message(texts::kAboutTitle, texts::featureNotAvailableText());
}

// The choices made are stored with the other settings when the window closes.
void TcwFm::Configure2Click() {
    const auto choices = platform::askSerialChoices(ComPort1->settings(), this);
    if (!choices)
        return;          // Cancel changes nothing
    paddlePortClosing(); // the port is closed and opened again: a new descriptor
    platform::applyChoices(*ComPort1, *choices);
    paddlePortOpened();
    // A change of port ends a TUNE hold (the old port is left at key up): the caption follows
    // through linesChanged.
    // Keying on a port that is not open does nothing: the operator is told, not left to find out
    // on the air.
    if (!ComPort1->Connected())
        m_dialogs->plainMessage(QStringLiteral(
            "The Comport you are attempting to access is in use or is not available.\n\rvuzAZ "
            "sends nothing until it is started again with a serial port that can be opened."));
}

void TcwFm::BitBtn1Click() {
    if (!memoryWindow)
        return;
    if (memoryWindow->isVisible()) {
        memoryWindow->hide();
        return;
    }
    memoryWindow->show();
    m_stopKeyWatch->watch(memoryWindow); // Escape there stops a send too
    memoryWindow->raise();
    memoryWindow->activateWindow();
}

void TcwFm::ShowMemorySlots1Click() {
    BitBtn1->Click();
}

// The memory window's SAVE, whether that window is shown or not.
void TcwFm::SpeedButton6Click() {
    if (saveKeyerSettings)
        saveKeyerSettings();
}

void TcwFm::SaveMessagesandSettings1Click() {
    SpeedButton6->Click();
}

// The whole bar is repainted, background included, once the window exists.
void TcwFm::StatusBar1Resize() {
    if (windowHandle())
        StatusBar1->update();
}
